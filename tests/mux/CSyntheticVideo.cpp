#include "CSyntheticVideo.h"
#include "SyntheticContent.h"

#include <cstring>

CSyntheticVideo::CSyntheticVideo(HRESULT* phr, CSource* filter, const VideoShape& shape, int frames)
    : CSourceStream("synthetic video", phr, filter, L"Video"), m_Shape(shape), m_Frames(frames)
{}

DWORD CSyntheticVideo::FrameBytes() const
{
    return m_Shape.frameBytes ? m_Shape.frameBytes
                              : DWORD(m_Shape.width * m_Shape.height * m_Shape.bitCount / 8);
}

HRESULT CSyntheticVideo::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    GUID subtype = MEDIASUBTYPE_UYVY;
    subtype.Data1 = m_Shape.fourcc;
    RETURN_IF_FAILED(mt->SetVideoInfo(subtype, m_Shape.width, m_Shape.height, m_Shape.bitCount,
                                      m_Shape.fourcc, m_Shape.frameTime));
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
    if (m_Next >= m_Frames) return S_FALSE;
    if (m_Shape.pacingMs && WaitForStop(m_Shape.pacingMs)) return S_FALSE;
    BYTE* p = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&p));
    const uint32_t n = uint32_t(m_Next);
    memset(p, synthetic::FrameFill(n), FrameBytes());
    memcpy(p, &n, sizeof(n));
    RETURN_IF_FAILED(sample->SetActualDataLength(long(FrameBytes())));
    REFERENCE_TIME start = n * m_Shape.frameTime, stop = start + m_Shape.frameTime;
    RETURN_IF_FAILED(sample->SetTime(&start, &stop));
    RETURN_IF_FAILED(sample->SetSyncPoint(!m_Shape.everyOtherKey || n % 2 == 0));
    ++m_Next;
    ++m_Sent;
    return S_OK;
}
