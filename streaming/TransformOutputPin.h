// The output pin of CTransformFilter: connects only after the input, offers the
// filter's GetMediaType, accepts types that pass CheckTransform with the input type.
// A renderer's quality messages (IQualityControl::Notify) go on to the pin that
// feeds the input, or to the sink set with SetSink.
#pragma once
#include "BaseOutputPin.h"

class CTransformFilter;

class CTransformOutputPin : public CBaseOutputPin, public IQualityControl {
public:
    CTransformOutputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name);

    STDMETHODIMP QueryInterface(REFIID r, void** p) override { return CBasePin::QueryInterface(r, p); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IQualityControl. The filter itself does not change its quality: the message
    // goes upstream (VFW_E_NOT_FOUND when nothing there takes it). The sink is
    // held without a reference, as the interface asks.
    STDMETHODIMP Notify(IBaseFilter* self, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl* sink) override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    // VFW_S_NO_MORE_ITEMS while the input is unconnected.
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    // VFW_E_NOT_CONNECTED while the input is unconnected.
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    // Brings the connection type up to date with what samples were written in first.
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;

    // A downstream allocator may attach a new type to a buffer it hands out (a
    // renderer that pads rows, for instance): from that buffer on, frames are
    // written in that type. The type samples are written in is the streaming
    // thread's own (read it only there, or while stopped); the connection type
    // m_mt follows it under the filter lock, when the type is asked for and
    // when the filter stops, so the connection fields keep their one lock.
    const CMediaType& StreamMediaType() const { return m_mtStream; }
    // Streaming thread: the buffer just obtained carried mt.
    void TakeSampleType(const AM_MEDIA_TYPE& mt);
    // Filter lock held, not streaming: m_mtStream starts as the connection type.
    void StartStreamType() { m_mtStream = m_mt; }
    // Filter lock held: m_mt takes the last type a sample carried.
    void ApplySampleType();

private:
    CTransformFilter* m_pTransform;
    CMediaType m_mtStream;   // streaming thread, or under the filter lock while stopped
    CritSec m_csSampleType;  // guards the two fields below (never held across a call out)
    CMediaType m_mtSampleType;
    bool m_bSampleTypePending = false;
    CritSec m_csQualitySink;                    // guards m_pQualitySink
    IQualityControl* m_pQualitySink = nullptr;  // no reference (see SetSink)
};
