// The output pin of CTransformFilter: connects only after the input, offers the
// filter's GetMediaType, accepts types that pass CheckTransform with the input type.
#pragma once
#include "BaseOutputPin.h"

class CTransformFilter;

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name);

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
    CTransformFilter* transform_;
    CMediaType m_mtStream;   // streaming thread, or under the filter lock while stopped
    CritSec m_csSampleType;  // guards the two fields below (never held across a call out)
    CMediaType m_mtSampleType;
    bool m_bSampleTypePending = false;
};
