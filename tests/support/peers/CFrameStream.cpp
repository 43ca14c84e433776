#include "CFrameStream.h"

#include "common/HResult.h"

#include <algorithm>
#include <cstring>

namespace peers {

std::atomic<int> CFrameStream::m_LiveThreads{0};

CFrameStream::CFrameStream(HRESULT* phr, CSource* filter, LPCWSTR name, const CMediaType& type)
    : CFrameStream(phr, filter, name, type, {}, true)
{}

CFrameStream::CFrameStream(HRESULT* phr, CSource* filter, LPCWSTR name, const CMediaType& type,
                           std::vector<PushedFrame> frames)
    : CFrameStream(phr, filter, name, type, std::move(frames), false)
{}

CFrameStream::CFrameStream(HRESULT* phr, CSource* filter, LPCWSTR name, const CMediaType& type,
                           std::vector<PushedFrame> frames, bool makesFrames)
    : CSourceStream("Frame stream", phr, filter, name),
      m_Type(type),
      m_Frames(std::move(frames)),
      m_bMakesFrames(makesFrames)
{}

HRESULT CFrameStream::CheckMediaType(const CMediaType* mt)
{
    return *mt == m_Type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFrameStream::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(m_Type);
}

HRESULT CFrameStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    size_t largest = m_Type.GetSampleSize();
    for (const PushedFrame& f : m_Frames) largest = std::max(largest, f.bytes.size());
    props->cBuffers = std::max<long>(props->cBuffers, 3);
    props->cbBuffer = std::max<long>(props->cbBuffer, static_cast<long>(largest));
    props->cbAlign = std::max<long>(props->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    return actual.cbBuffer < static_cast<long>(largest) ? E_FAIL : S_OK;
}

HRESULT CFrameStream::OnThreadStart()
{
    m_Next = 0;
    ++m_LiveThreads;
    return S_OK;
}

HRESULT CFrameStream::OnThreadStop()
{
    --m_LiveThreads;
    return S_OK;
}

HRESULT CFrameStream::FillBuffer(IMediaSample* sample)
{
    const bool made = m_bMakesFrames;
    if (made ? m_FrameLimit > 0 && m_Next >= static_cast<size_t>(m_FrameLimit) : m_Next >= m_Frames.size())
        return S_FALSE;
    // The layer drops a sample filled while a stop was asked for.
    if (m_PacingMs && WaitForStop(m_PacingMs)) return S_OK;
    const HRESULT hr = made ? FillMade(sample) : FillGiven(sample, m_Frames[m_Next]);
    ++m_Next;
    return hr;
}

HRESULT CFrameStream::FillGiven(IMediaSample* sample, const PushedFrame& frame)
{
    BYTE* p = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&p));
    const size_t n = std::min<size_t>(frame.bytes.size(), static_cast<size_t>(sample->GetSize()));
    if (n) std::memcpy(p, frame.bytes.data(), n);
    RETURN_IF_FAILED(sample->SetActualDataLength(static_cast<long>(n)));
    REFERENCE_TIME start = frame.start, stop = frame.stop;
    Ignore(frame.timed ? sample->SetTime(&start, &stop) : sample->SetTime(nullptr, nullptr));
    Ignore(sample->SetSyncPoint(frame.sync));
    Ignore(sample->SetDiscontinuity(frame.discontinuity));
    return S_OK;
}

HRESULT CFrameStream::FillMade(IMediaSample* sample)
{
    BYTE* p = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&p));
    const long size = std::min<long>(sample->GetSize(), static_cast<long>(m_Type.GetSampleSize()));
    if (size <= 0) return E_FAIL;
    std::memset(p, 0x80, size);
    p[0] = static_cast<BYTE>(m_Next);
    RETURN_IF_FAILED(sample->SetActualDataLength(size));
    const VIDEOINFOHEADER* vih = m_Type.VideoInfo();
    const REFERENCE_TIME frameTime = vih ? vih->AvgTimePerFrame : 0;
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(m_Next) * frameTime, stop = start + frameTime;
    Ignore(sample->SetTime(&start, &stop));
    Ignore(sample->SetSyncPoint(TRUE));
    Ignore(sample->SetDiscontinuity(m_Next == 0));
    return S_OK;
}

}  // namespace peers
