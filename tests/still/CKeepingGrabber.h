// A Sample Grabber that keeps its last sample for ever, as Windows' grabber may:
// turning buffering off does not drop it, Stop and Run do not either, and
// GetCurrentBuffer hands it out again until a newer one replaces it. Registered
// in the test process under CLSID_SampleGrabber (RegisterInProcess), so the program's
// CoCreateInstance gets it. Copies each sample downstream and calls the callback.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"
#include <qedit.h>
#include <vector>

namespace stilltest {

class CKeepingGrabber : public CTransformFilter, public ISampleGrabber {
public:
    CKeepingGrabber();
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

    STDMETHODIMP SetOneShot(BOOL oneShot) override;
    STDMETHODIMP SetMediaType(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP SetBufferSamples(BOOL buffer) override;
    STDMETHODIMP GetCurrentBuffer(long* size, long* buffer) override;
    STDMETHODIMP GetCurrentSample(IMediaSample** sample) override;
    STDMETHODIMP SetCallback(ISampleGrabberCB* callback, long which) override;

    // Puts the class object into this process under CLSID_SampleGrabber;
    // UnregisterInProcess takes it out again.
    static bool RegisterInProcess();
    static void UnregisterInProcess();

private:
    CritSec m_GrabLock;
    CMediaType m_Wanted;                   // guarded by m_GrabLock
    bool m_bBuffering = false;             // guarded by m_GrabLock
    std::vector<BYTE> m_Kept;              // guarded by m_GrabLock; never cleared
    ComPtr<ISampleGrabberCB> m_pCallback;  // guarded by m_GrabLock
};

}  // namespace stilltest
