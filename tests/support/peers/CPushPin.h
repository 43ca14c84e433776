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
    int Notifications() const { return m_Notifications; }
    REFERENCE_TIME LastLate() const { return m_LastLate; }
    IBaseFilter* LastSender() const { return m_pLastSender; }  // compared only, never called
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

    const CMediaType& Type() const { return m_Type; }

private:
    const CMediaType m_Type;
    const long m_BufferSize;
    std::atomic<int> m_Notifications{0};
    std::atomic<REFERENCE_TIME> m_LastLate{-1};
    std::atomic<IBaseFilter*> m_pLastSender{nullptr};
};

}  // namespace peers
