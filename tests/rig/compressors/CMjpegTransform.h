// What both Motion JPEG compressor filters share: UYVY (or HDYC) in, one
// Motion JPEG key frame out per picture. The derived filter compresses.
#pragma once
#include "Streaming.h"
#include <cstdint>

class CMjpegTransform : public CTransformFilter {
public:
    CMjpegTransform(const char* name, IUnknown* outer, REFCLSID clsid);

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

protected:
    // The compressed size of one picture (rows top first, stride bytes apart)
    // written into out, or 0 when it could not be compressed. Streaming thread.
    virtual size_t Compress(const uint8_t* picture, size_t stride, const BITMAPINFOHEADER& in, uint8_t* out,
                            size_t capacity) = 0;
    // The largest compressed picture of the input format.
    virtual size_t MaxCompressedSize(const BITMAPINFOHEADER& in) = 0;
};
