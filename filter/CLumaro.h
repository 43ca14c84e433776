// Lumaro.dll's CLumaro: the transform filter "Tamsel Lumaro" itself (the program
// only holds it through COM, in its wrapper app/processing/CLumaro.h, a class of
// the same name that never meets this one in a build). Passes packed 4:2:2 video (UYVY or
// HDYC byte order) through, always labelled UYVY, and with IYCEx switched on
// expands luma 16..235 to 0..255 and chroma about 128 by 255/224.
#pragma once
#include "IYCEx.h"
#include "Streaming.h"

#include <atomic>

class CLumaro : public CTransformFilter, public IYCEx {
public:
    // The factory's creation function. The filter cannot be aggregated.
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IYCEx
    STDMETHODIMP SetYCEx(bool on) override;

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

private:
    CLumaro();
    ~CLumaro() override = default;

    // Written by SetYCEx on any thread, read once per sample by Transform on the
    // streaming thread; no lock, so a change applies to whole samples.
    std::atomic<bool> m_bYCEx{false};
};
