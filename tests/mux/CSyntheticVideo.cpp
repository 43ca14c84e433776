#include "CSyntheticVideo.h"
#include "SyntheticContent.h"

#include <cstring>

CSyntheticVideo::CSyntheticVideo(HRESULT* phr, CSource* filter, const VideoShape& shape, int frames)
    : CSourceStream("synthetic video", phr, filter, L"Video"), shape_(shape), frames_(frames)
{}

DWORD CSyntheticVideo::FrameBytes() const
{
    return shape_.frameBytes ? shape_.frameBytes : DWORD(shape_.width * shape_.height * shape_.bitCount / 8);
}

HRESULT CSyntheticVideo::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    GUID subtype = MEDIASUBTYPE_UYVY;
    subtype.Data1 = shape_.fourcc;
    RETURN_IF_FAILED(mt->SetVideoInfo(subtype, shape_.width, shape_.height, shape_.bitCount, shape_.fourcc,
                                      shape_.frameTime));
    mt->VideoInfo()->bmiHeader.biSizeImage = FrameBytes();
    mt->SetSampleSize(FrameBytes());
    return S_OK;
}

HRESULT CSyntheticVideo::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    ALLOCATOR_PROPERTIES want = {4, long(FrameBytes()), 1, 0}, got = {};
    RETURN_IF_FAILED(allocator->SetProperties(&want, &got));
    return got.cbBuffer >= long(FrameBytes()) ? S_OK : E_FAIL;
}

HRESULT CSyntheticVideo::FillBuffer(IMediaSample* sample)
{
    if (next_ >= frames_) return S_FALSE;
    if (shape_.pacingMs && WaitForStop(shape_.pacingMs)) return S_FALSE;
    BYTE* p = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&p));
    const uint32_t n = uint32_t(next_);
    memset(p, synthetic::FrameFill(n), FrameBytes());
    memcpy(p, &n, sizeof(n));
    RETURN_IF_FAILED(sample->SetActualDataLength(long(FrameBytes())));
    REFERENCE_TIME start = n * shape_.frameTime, stop = start + shape_.frameTime;
    RETURN_IF_FAILED(sample->SetTime(&start, &stop));
    RETURN_IF_FAILED(sample->SetSyncPoint(!shape_.everyOtherKey || n % 2 == 0));
    ++next_;
    ++sent;
    return S_OK;
}
