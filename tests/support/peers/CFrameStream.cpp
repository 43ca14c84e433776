#include "CFrameStream.h"

#include "common/HResult.h"

#include <algorithm>
#include <cstring>

namespace peers {

std::atomic<int> CFrameStream::liveThreads_{0};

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
      type_(type),
      frames_(std::move(frames)),
      makesFrames_(makesFrames)
{}

HRESULT CFrameStream::CheckMediaType(const CMediaType* mt)
{
    return *mt == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFrameStream::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(type_);
}

HRESULT CFrameStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    size_t largest = type_.GetSampleSize();
    for (const PushedFrame& f : frames_) largest = std::max(largest, f.bytes.size());
    props->cBuffers = std::max<long>(props->cBuffers, 3);
    props->cbBuffer = std::max<long>(props->cbBuffer, static_cast<long>(largest));
    props->cbAlign = std::max<long>(props->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    return actual.cbBuffer < static_cast<long>(largest) ? E_FAIL : S_OK;
}

HRESULT CFrameStream::OnThreadStart()
{
    next_ = 0;
    ++liveThreads_;
    return S_OK;
}

HRESULT CFrameStream::OnThreadStop()
{
    --liveThreads_;
    return S_OK;
}

HRESULT CFrameStream::FillBuffer(IMediaSample* sample)
{
    const bool made = makesFrames_;
    if (made ? frameLimit_ > 0 && next_ >= static_cast<size_t>(frameLimit_) : next_ >= frames_.size())
        return S_FALSE;
    // The layer drops a sample filled while a stop was asked for.
    if (pacingMs_ && WaitForStop(pacingMs_)) return S_OK;
    const HRESULT hr = made ? FillMade(sample) : FillGiven(sample, frames_[next_]);
    ++next_;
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
    const long size = std::min<long>(sample->GetSize(), static_cast<long>(type_.GetSampleSize()));
    if (size <= 0) return E_FAIL;
    std::memset(p, 0x80, size);
    p[0] = static_cast<BYTE>(next_);
    RETURN_IF_FAILED(sample->SetActualDataLength(size));
    const VIDEOINFOHEADER* vih = type_.VideoInfo();
    const REFERENCE_TIME frameTime = vih ? vih->AvgTimePerFrame : 0;
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(next_) * frameTime, stop = start + frameTime;
    Ignore(sample->SetTime(&start, &stop));
    Ignore(sample->SetSyncPoint(TRUE));
    Ignore(sample->SetDiscontinuity(next_ == 0));
    return S_OK;
}

}  // namespace peers
