// "Stand-in Motion JPEG Compressor": a DirectShow compressor filter that
// encodes each picture itself and offers its quality on a property page.
#pragma once
#include "CMjpegEncoder.h"
#include "CMjpegTransform.h"
#include "CompressorIds.h"
#include <ocidl.h>

class CMjpegFilter : public CMjpegTransform, public ISpecifyPropertyPages, public standins::IStandInQuality {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    CMjpegFilter(IUnknown* outer, HRESULT* hr);
    // A variant under a name and class of its own.
    CMjpegFilter(const char* name, IUnknown* outer, REFCLSID clsid);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;
    // IStandInQuality
    STDMETHODIMP GetQuality(int* quality) override;
    STDMETHODIMP SetQuality(int quality) override;

protected:
    size_t Compress(const uint8_t* picture, size_t stride, const BITMAPINFOHEADER& in, uint8_t* out,
                    size_t capacity) override;
    size_t MaxCompressedSize(const BITMAPINFOHEADER& in) override;

private:
    CMjpegEncoder m_Encoder;  // quality atomic; frames only on the streaming thread
};
