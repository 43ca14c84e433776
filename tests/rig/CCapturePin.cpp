#include "CCapturePin.h"
#include "BoardFormats.h"

#include <algorithm>

namespace {

constexpr REFERENCE_TIME PollInterval = 2500000;  // 250 ms between looks at InjectDrops
constexpr LONG DefaultBuffers = 3;
constexpr REFERENCE_TIME Second = 10000000;

// Where the first whole second of stream time (from 1 s on) lies in the frame
// [frame·d, (frame+1)·d), in 100 ns from its start; -1 when it holds none.
REFERENCE_TIME WholeSecondIn(LONGLONG frame, REFERENCE_TIME duration)
{
    const REFERENCE_TIME start = frame * duration;
    // Not the stream's start: the sound may begin a moment after it.
    const REFERENCE_TIME second = std::max<REFERENCE_TIME>(Second, (start + Second - 1) / Second * Second);
    return second < start + duration ? second - start : -1;
}

// The marker block in the top left corner (an eighth of the width and height):
// white on the frame that holds a whole second, black on every other one, so
// that a checker reading the file tells them apart whatever the picture around
// it. Its last sixteenth of the rows carries where the second lies in the frame,
// in 10 µs, as 16 cells, most significant first: white for 1.
void DrawSyncMark(BYTE* data, LONG stride, int width, int height, REFERENCE_TIME phase)
{
    const int w = width / 8 & ~1, h = height / 8, bitsFrom = h - height / 16;
    const unsigned bits = phase >= 0 ? static_cast<unsigned>(phase / 100) : 0;
    for (int row = 0; row < h; ++row) {
        BYTE* p = data + static_cast<size_t>(row) * stride;
        for (int x = 0; x < w; x += 2, p += 4) {
            bool white = phase >= 0;
            if (row >= bitsFrom) white = (bits >> (15 - x * 16 / w)) & 1;
            p[0] = 128;
            p[1] = white ? 235 : 16;
            p[2] = 128;
            p[3] = p[1];
        }
    }
}

}  // namespace

CCapturePin::CCapturePin(CSource* filter, HRESULT* phr, LPCWSTR name, const GUID& category,
                         const BoardConfig& config, SharedBoardState state)
    : CSourceStream("Board video pin", phr, filter, name),
      PinCategory(category),
      config_(config),
      state_(std::move(state)),
      countsDrops_(category == PIN_CATEGORY_CAPTURE)
{
    HRESULT hr = board::DefaultFormat(config_.hdyc, &format_);
    if (FAILED(hr) && phr) *phr = hr;
    SetTryMyTypesFirst(true);
}

STDMETHODIMP CCapturePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (riid == IID_IAMDroppedFrames && config_.droppedFrames)
        return GetInterface(static_cast<IAMDroppedFrames*>(this), ppv);
    if (riid == IID_IAMBufferNegotiation && countsDrops_ &&
        config_.negotiation != BoardConfig::Negotiation::None)
        return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CCapturePin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    AutoLock lock(m_Lock);
    return mt->Set(format_);
}

HRESULT CCapturePin::CheckMediaType(const CMediaType* mt)
{
    CMediaType resolved;
    if (FAILED(board::Resolve(mt, config_.hdyc, config_.answer486, &resolved, config_.hdycInForce)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A type the board would deliver differently (640 x 480 on a 486 board) is refused.
    const BITMAPINFOHEADER& want = mt->VideoInfo()->bmiHeader;
    const BITMAPINFOHEADER& got = resolved.VideoInfo()->bmiHeader;
    return want.biWidth == got.biWidth && want.biHeight == got.biHeight ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCapturePin::SetMediaType(const CMediaType* mt)
{
    CMediaType resolved;
    HRESULT hr = board::Resolve(mt, config_.hdyc, config_.answer486, &resolved, config_.hdycInForce);
    if (FAILED(hr)) return hr;
    // The connection's own type is what flows; the format in force follows it.
    RETURN_IF_FAILED(CBasePin::SetMediaType(mt));
    AutoLock lock(m_Lock);
    return format_.Set(resolved);
}

HRESULT CCapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    const VIDEOINFOHEADER* vih = m_mt.VideoInfo();
    if (!vih) return VFW_E_TYPE_NOT_ACCEPTED;
    LONG frameBytes = vih->bmiHeader.biWidth * 2 * std::abs(vih->bmiHeader.biHeight);
    LONG buffers = DefaultBuffers;
    if (countsDrops_ && config_.negotiation == BoardConfig::Negotiation::Honoured) {
        // The suggestion, within the board's ring; a buffer never smaller than a frame.
        AutoLock lock(m_Lock);
        const ALLOCATOR_PROPERTIES& asked = negotiation_.Suggested();
        if (asked.cBuffers > 0) buffers = std::min(asked.cBuffers, MaxCaptureBuffers);
        if (asked.cbBuffer > 0) props->cbBuffer = std::max(props->cbBuffer, asked.cbBuffer);
        if (asked.cbAlign > 0) props->cbAlign = std::max(props->cbAlign, asked.cbAlign);
        if (asked.cbPrefix > 0) props->cbPrefix = std::max(props->cbPrefix, asked.cbPrefix);
    }
    props->cBuffers = std::max<LONG>(props->cBuffers, buffers);
    props->cbBuffer = std::max<LONG>(props->cbBuffer, frameBytes);
    if (props->cbAlign <= 0) props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    negotiation_.SetGranted(actual);
    return actual.cbBuffer >= frameBytes && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

HRESULT CCapturePin::OnThreadStart()
{
    ResetCounts();
    return S_OK;
}

void CCapturePin::ResetCounts()
{
    // The picture's counter goes on from the previous run, as a live signal does.
    if (nextFrame_ > 0) frameBase_ += nextFrame_;
    nextFrame_ = -1;
    discontinuity_ = true;
    lastPoll_ = 0;
    pendingDrops_ = 0;
    delivered_ = 0;
    dropped_ = 0;
    QueryPerformanceFrequency(&ownFrequency_);
    QueryPerformanceCounter(&ownStart_);
}

HRESULT CCapturePin::Active()
{
    if (!countsDrops_) return CSourceStream::Active();
    RETURN_IF_FAILED(CBaseOutputPin::Active());
    ResetCounts();
    HRESULT hr = queue_.Start(this, [this] { CaptureLoop(); });
    if (FAILED(hr)) Ignore(CBaseOutputPin::Inactive());
    return hr;
}

HRESULT CCapturePin::Inactive()
{
    if (!countsDrops_) return CSourceStream::Inactive();
    // The threads end first, so no capture waits on an allocator going away.
    queue_.RequestStop();
    HRESULT hr = m_pAllocator ? CBaseOutputPin::Inactive() : S_OK;
    queue_.Join();
    return hr;
}

void CCapturePin::CaptureLoop()
{
    // m_mt changes only while stopped.
    const VIDEOINFOHEADER* vih = m_mt.VideoInfo();
    const REFERENCE_TIME duration =
        vih && vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : board::DefaultDuration;
    for (;;) {
        if (queue_.StopRequested()) return;
        // A live source captures nothing while paused, nor a board without signal.
        REFERENCE_TIME now = 0;
        if (config_.noFrames || RunState() != State_Running || Now(&now) != S_OK) {
            if (queue_.WaitForStop(5)) return;
            continue;
        }
        // A board that locks on after Run sends its first frame late.
        if (nextFrame_ < 0)
            nextFrame_ = std::max<LONGLONG>(0, (now + REFERENCE_TIME(config_.runDelayMs) * 10000) / duration);
        if (now - lastPoll_ >= PollInterval) {
            lastPoll_ = now;
            pendingDrops_ += CTestRigConfig::TakeInjectedDrops();
        }
        const REFERENCE_TIME end = (nextFrame_ + 1) * duration;
        if (now < end) {
            DWORD ms = static_cast<DWORD>(std::min<REFERENCE_TIME>((end - now) / 10000, 20));
            if (queue_.WaitForStop(ms ? ms : 1)) return;
            continue;
        }
        // Every slot that has ended is captured: a thread that woke late catches
        // up, as the board's DMA would have filled the free buffers meanwhile.
        const LONGLONG ended = now / duration;
        for (; nextFrame_ < ended; ++nextFrame_) CaptureSlot(nextFrame_, duration);
    }
}

void CCapturePin::CaptureSlot(LONGLONG frame, REFERENCE_TIME duration)
{
    if (pendingDrops_ > 0) {
        --pendingDrops_;
        CountDropped(frame);
        return;
    }
    ComPtr<IMediaSample> sample = queue_.FreeBuffer();
    if (!sample || FAILED(RenderFrame(sample.Get(), frame, duration))) {
        CountDropped(frame);
        return;
    }
    ++delivered_;
    queue_.Push(std::move(sample));
}

HRESULT CCapturePin::Now(REFERENCE_TIME* t)
{
    if (StreamTime(t) == S_OK) return S_OK;
    ComPtr<IReferenceClock> clock;
    if (GetSyncClock(clock.Put()) == S_OK) return VFW_E_NOT_RUNNING;
    // No graph clock: pace on the performance counter from the thread's start.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    *t = static_cast<REFERENCE_TIME>((now.QuadPart - ownStart_.QuadPart) * 10000000.0 /
                                     ownFrequency_.QuadPart);
    return S_OK;
}

void CCapturePin::CountDropped(LONGLONG frame)
{
    LONG n = dropped_.fetch_add(1);
    dropLog_[n % DropLog] = static_cast<LONG>(frame);
    discontinuity_ = true;
}

bool CCapturePin::WaitForSlot(REFERENCE_TIME duration, REFERENCE_TIME* slotStart)
{
    for (;;) {
        if (StopRequested()) return false;
        // A live source delivers nothing while paused, nor a board without signal.
        REFERENCE_TIME now = 0;
        if (config_.noFrames || state_->gone || RunState() != State_Running || Now(&now) != S_OK) {
            if (WaitForStop(5)) return false;
            continue;
        }
        // A board that locks on after Run sends its first frame late.
        if (nextFrame_ < 0)
            nextFrame_ = std::max<LONGLONG>(0, (now + REFERENCE_TIME(config_.runDelayMs) * 10000) / duration);

        if (countsDrops_ && now - lastPoll_ >= PollInterval) {
            lastPoll_ = now;
            pendingDrops_ += CTestRigConfig::TakeInjectedDrops();
        }
        REFERENCE_TIME start = nextFrame_ * duration;
        if (now < start) {
            DWORD ms = static_cast<DWORD>(std::min<REFERENCE_TIME>((start - now) / 10000, 20));
            if (WaitForStop(ms ? ms : 1)) return false;
            continue;
        }
        if (now >= start + duration) {
            // Late (downstream held the buffers or the thread was starved): every
            // slot that passed is a dropped frame; the current slot goes out.
            LONGLONG current = now / duration;
            for (LONGLONG f = nextFrame_; f < current; ++f) {
                if (countsDrops_) CountDropped(f);
            }
            nextFrame_ = current;
            continue;
        }
        if (pendingDrops_ > 0) {
            --pendingDrops_;
            CountDropped(nextFrame_);
            ++nextFrame_;
            continue;
        }
        *slotStart = start;
        return true;
    }
}

HRESULT CCapturePin::FillBuffer(IMediaSample* sample)
{
    // m_mt changes only while stopped, so the streaming thread reads it freely.
    const VIDEOINFOHEADER* vih = m_mt.VideoInfo();
    if (!vih) return E_UNEXPECTED;
    REFERENCE_TIME duration = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : board::DefaultDuration;
    REFERENCE_TIME start = 0;
    if (!WaitForSlot(duration, &start)) return S_OK;  // stopping: the sample is dropped
    RETURN_IF_FAILED(RenderFrame(sample, nextFrame_, duration));
    ++nextFrame_;
    ++delivered_;
    return S_OK;
}

HRESULT CCapturePin::RenderFrame(IMediaSample* sample, LONGLONG frame, REFERENCE_TIME duration)
{
    const VIDEOINFOHEADER* vih = m_mt.VideoInfo();
    if (!vih) return E_UNEXPECTED;
    int width = vih->bmiHeader.biWidth;
    int height = std::abs(vih->bmiHeader.biHeight);

    // A renderer may ask for a wider stride through the sample's media type.
    LONG stride = static_cast<LONG>(video::PackedRowBytes(width));
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        if (changed->formattype == FORMAT_VideoInfo && changed->cbFormat >= sizeof(VIDEOINFOHEADER) &&
            changed->pbFormat) {
            LONG w = reinterpret_cast<VIDEOINFOHEADER*>(changed->pbFormat)->bmiHeader.biWidth;
            if (w >= width) stride = static_cast<LONG>(video::PackedRowBytes(w));
        }
        DeleteMediaType(changed);
    }

    BYTE* data = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&data));
    LONG needed = stride * height;
    if (sample->GetSize() < needed) return VFW_E_BUFFER_OVERFLOW;

    picture::PatternScene scene;
    scene.width = width;
    scene.height = height;
    scene.inputCode = state_->videoInput;
    scene.inputName = ConnectorName(scene.inputCode);
    scene.channel = state_->channel;
    scene.frameDuration = duration;
    scene.frame = static_cast<uint64_t>(frameBase_ + frame);
    pattern_.Render(scene, data, stride);
    if (config_.syncMarks) DrawSyncMark(data, stride, width, height, WholeSecondIn(frame, duration));

    REFERENCE_TIME start = frame * duration;
    REFERENCE_TIME stop = start + duration;
    // A preview stream carries no times, as a Smart Tee's preview output: the
    // renderer shows each frame as it comes.
    if (countsDrops_)
        sample->SetTime(&start, &stop);
    else
        sample->SetTime(nullptr, nullptr);
    LONGLONG mediaStart = frame, mediaStop = frame + 1;
    sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(discontinuity_ ? TRUE : FALSE);
    sample->SetActualDataLength(needed);
    discontinuity_ = false;
    return S_OK;
}

STDMETHODIMP CCapturePin::SetFormat(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) return E_POINTER;
    AutoLock lock(m_Lock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    CMediaType resolved;
    RETURN_IF_FAILED(board::Resolve(pmt, config_.hdyc, config_.answer486, &resolved, config_.hdycInForce));
    // A connected pin keeps its connection's type until it is reconnected; the
    // next connection offers the new format first.
    return format_.Set(resolved);
}

STDMETHODIMP CCapturePin::GetFormat(AM_MEDIA_TYPE** pmt)
{
    if (!pmt) return E_POINTER;
    *pmt = nullptr;
    AutoLock lock(m_Lock);
    *pmt = CreateMediaType(&format_);
    return *pmt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CCapturePin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size) return E_POINTER;
    *count = board::CapabilityCount();
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP CCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps)
{
    if (!pmt || !caps) return E_POINTER;
    *pmt = nullptr;
    CMediaType mt;
    HRESULT hr =
        board::Capability(index, config_.hdyc, &mt, reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps));
    if (hr != S_OK) return hr;
    *pmt = CreateMediaType(&mt);
    return *pmt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CCapturePin::GetNumDropped(LONG* count)
{
    if (!count) return E_POINTER;
    *count = dropped_;
    return S_OK;
}

STDMETHODIMP CCapturePin::GetNumNotDropped(LONG* count)
{
    if (!count) return E_POINTER;
    *count = delivered_;
    return S_OK;
}

STDMETHODIMP CCapturePin::GetDroppedInfo(LONG size, LONG* frames, LONG* copied)
{
    if (!frames || !copied) return E_POINTER;
    if (size <= 0) return E_INVALIDARG;
    LONG total = dropped_;
    LONG kept = std::min<LONG>(total, DropLog);
    LONG n = std::min(size, kept);
    // The oldest of the kept entries first.
    for (LONG i = 0; i < n; ++i) frames[i] = dropLog_[(total - kept + i) % DropLog];
    *copied = n;
    return S_OK;
}

STDMETHODIMP CCapturePin::GetAverageFrameSize(LONG* size)
{
    if (!size) return E_POINTER;
    AutoLock lock(m_Lock);
    const VIDEOINFOHEADER* vih = format_.VideoInfo();
    *size = vih ? static_cast<LONG>(vih->bmiHeader.biSizeImage) : 0;
    return S_OK;
}

STDMETHODIMP CCapturePin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props)
{
    AutoLock lock(m_Lock);
    return negotiation_.Suggest(props, IsConnected());
}

STDMETHODIMP CCapturePin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* props)
{
    AutoLock lock(m_Lock);
    return negotiation_.Granted(props, IsConnected());
}
