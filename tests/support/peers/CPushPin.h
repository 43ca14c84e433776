// The output pin of CPushSource: offers exactly one type and asks for one buffer
// of a fixed size. Keeps the quality messages that come from downstream.
#pragma once
#include "Streaming.h"

#include <atomic>

namespace peers {

class CPushPin : public CBaseOutputPin, public IQualityControl {
public:
    CPushPin(CBaseFilter* filter, const CMediaType& type, long bufferSize, HRESULT* phr);
    STDMETHODIMP QueryInterface(REFIID r, void** p) override { return CBasePin::QueryInterface(r, p); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IQualityControl: Notify is counted and its late time kept.
    STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl*) override { return S_OK; }
    int Notifications() const { return notifications_; }
    REFERENCE_TIME LastLate() const { return lastLate_; }
    IBaseFilter* LastSender() const { return lastSender_; }  // compared only, never called
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

    const CMediaType& Type() const { return type_; }

private:
    const CMediaType type_;
    const long bufferSize_;
    std::atomic<int> notifications_{0};
    std::atomic<REFERENCE_TIME> lastLate_{-1};
    std::atomic<IBaseFilter*> lastSender_{nullptr};
};

}  // namespace peers
