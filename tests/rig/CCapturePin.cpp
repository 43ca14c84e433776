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
      m_Config(config),
      m_pBoard(std::move(state)),
      m_bCountsDrops(category == PIN_CATEGORY_CAPTURE)
{
    HRESULT hr = board::DefaultFormat(m_Config.hdyc, &m_Format);
    if (FAILED(hr) && phr) *phr = hr;
    SetTryMyTypesFirst(true);
}

STDMETHODIMP CCapturePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (riid == IID_IAMDroppedFrames && m_Config.droppedFrames)
        return GetInterface(static_cast<IAMDroppedFrames*>(this), ppv);
    if (riid == IID_IAMBufferNegotiation && m_bCountsDrops &&
        m_Config.negotiation != BoardConfig::Negotiation::None)
        return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CCapturePin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    AutoLock lock(m_Lock);
    return mt->Set(m_Format);
}

HRESULT CCapturePin::CheckMediaType(const CMediaType* mt)
{
    CMediaType resolved;
    if (FAILED(board::Resolve(mt, m_Config.hdyc, m_Config.answer486, &resolved, m_Config.hdycInForce)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A type the board would deliver differently (640 x 480 on a 486 board) is refused.
    const BITMAPINFOHEADER& want = mt->VideoInfo()->bmiHeader;
    const BITMAPINFOHEADER& got = resolved.VideoInfo()->bmiHeader;
    return want.biWidth == got.biWidth && want.biHeight == got.biHeight ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCapturePin::SetMediaType(const CMediaType* mt)
{
    CMediaType resolved;
    HRESULT hr = board::Resolve(mt, m_Config.hdyc, m_Config.answer486, &resolved, m_Config.hdycInForce);
    if (FAILED(hr)) return hr;
    // The connection's own type is what flows; the format in force follows it.
    RETURN_IF_FAILED(CBasePin::SetMediaType(mt));
    AutoLock lock(m_Lock);
    return m_Format.Set(resolved);
}

HRESULT CCapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    const VIDEOINFOHEADER* vih = m_mt.VideoInfo();
    if (!vih) return VFW_E_TYPE_NOT_ACCEPTED;
    LONG frameBytes = vih->bmiHeader.biWidth * 2 * std::abs(vih->bmiHeader.biHeight);
    LONG buffers = DefaultBuffers;
    if (m_bCountsDrops && m_Config.negotiation == BoardConfig::Negotiation::Honoured) {
        // The suggestion, within the board's ring; a buffer never smaller than a frame.
        AutoLock lock(m_Lock);
        const ALLOCATOR_PROPERTIES& asked = m_Negotiation.Suggested();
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
    m_Negotiation.SetGranted(actual);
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
    if (m_NextFrame > 0) m_FrameBase += m_NextFrame;
    m_NextFrame = -1;
    m_bDiscontinuity = true;
    m_LastPoll = 0;
    m_PendingDrops = 0;
    m_Delivered = 0;
    m_Dropped = 0;
    QueryPerformanceFrequency(&m_OwnFrequency);
    QueryPerformanceCounter(&m_OwnStart);
}

HRESULT CCapturePin::Active()
{
    if (!m_bCountsDrops) return CSourceStream::Active();
    RETURN_IF_FAILED(CBaseOutputPin::Active());
    ResetCounts();
    HRESULT hr = m_Queue.Start(this, [this] { CaptureLoop(); });
    if (FAILED(hr)) Ignore(CBaseOutputPin::Inactive());
    return hr;
}

HRESULT CCapturePin::Inactive()
{
    if (!m_bCountsDrops) return CSourceStream::Inactive();
    // The threads end first, so no capture waits on an allocator going away.
    m_Queue.RequestStop();
    HRESULT hr = m_pAllocator ? CBaseOutputPin::Inactive() : S_OK;
    m_Queue.Join();
    return hr;
}

void CCapturePin::CaptureLoop()
{
    // m_mt changes only while stopped.
    const VIDEOINFOHEADER* vih = m_mt.VideoInfo();
    const REFERENCE_TIME duration =
        vih && vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : board::DefaultDuration;
    for (;;) {
        if (m_Queue.StopRequested()) return;
        // A live source captures nothing while paused, nor a board without signal.
        REFERENCE_TIME now = 0;
        if (m_Config.noFrames || RunState() != State_Running || Now(&now) != S_OK) {
            if (m_Queue.WaitForStop(5)) return;
            continue;
        }
        // A board that locks on after Run sends its first frame late.
        if (m_NextFrame < 0)
            m_NextFrame =
                std::max<LONGLONG>(0, (now + REFERENCE_TIME(m_Config.runDelayMs) * 10000) / duration);
        if (now - m_LastPoll >= PollInterval) {
            m_LastPoll = now;
            m_PendingDrops += CTestRigConfig::TakeInjectedDrops();
        }
        const REFERENCE_TIME end = (m_NextFrame + 1) * duration;
        if (now < end) {
            DWORD ms = static_cast<DWORD>(std::min<REFERENCE_TIME>((end - now) / 10000, 20));
            if (m_Queue.WaitForStop(ms ? ms : 1)) return;
            continue;
        }
        // Every slot that has ended is captured: a thread that woke late catches
        // up, as the board's DMA would have filled the free buffers meanwhile.
        const LONGLONG ended = now / duration;
        for (; m_NextFrame < ended; ++m_NextFrame) CaptureSlot(m_NextFrame, duration);
    }
}

void CCapturePin::CaptureSlot(LONGLONG frame, REFERENCE_TIME duration)
{
    if (m_PendingDrops > 0) {
        --m_PendingDrops;
        CountDropped(frame);
        return;
    }
    ComPtr<IMediaSample> sample = m_Queue.FreeBuffer();
    if (!sample || FAILED(RenderFrame(sample.Get(), frame, duration))) {
        CountDropped(frame);
        return;
    }
    ++m_Delivered;
    m_Queue.Push(std::move(sample));
}

HRESULT CCapturePin::Now(REFERENCE_TIME* t)
{
    if (StreamTime(t) == S_OK) return S_OK;
    ComPtr<IReferenceClock> clock;
    if (GetSyncClock(clock.Put()) == S_OK) return VFW_E_NOT_RUNNING;
    // No graph clock: pace on the performance counter from the thread's start.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    *t = static_cast<REFERENCE_TIME>((now.QuadPart - m_OwnStart.QuadPart) * 10000000.0 /
                                     m_OwnFrequency.QuadPart);
    return S_OK;
}

void CCapturePin::CountDropped(LONGLONG frame)
{
    LONG n = m_Dropped.fetch_add(1);
    m_DropLog[n % DropLog] = static_cast<LONG>(frame);
    m_bDiscontinuity = true;
}

bool CCapturePin::WaitForSlot(REFERENCE_TIME duration, REFERENCE_TIME* slotStart)
{
    for (;;) {
        if (StopRequested()) return false;
        // A live source delivers nothing while paused, nor a board without signal.
        REFERENCE_TIME now = 0;
        if (m_Config.noFrames || m_pBoard->gone || RunState() != State_Running || Now(&now) != S_OK) {
            if (WaitForStop(5)) return false;
            continue;
        }
        // A board that locks on after Run sends its first frame late.
        if (m_NextFrame < 0)
            m_NextFrame =
                std::max<LONGLONG>(0, (now + REFERENCE_TIME(m_Config.runDelayMs) * 10000) / duration);

        if (m_bCountsDrops && now - m_LastPoll >= PollInterval) {
            m_LastPoll = now;
            m_PendingDrops += CTestRigConfig::TakeInjectedDrops();
        }
        REFERENCE_TIME start = m_NextFrame * duration;
        if (now < start) {
            DWORD ms = static_cast<DWORD>(std::min<REFERENCE_TIME>((start - now) / 10000, 20));
            if (WaitForStop(ms ? ms : 1)) return false;
            continue;
        }
        if (now >= start + duration) {
            // Late (downstream held the buffers or the thread was starved): every
            // slot that passed is a dropped frame; the current slot goes out.
            LONGLONG current = now / duration;
            for (LONGLONG f = m_NextFrame; f < current; ++f) {
                if (m_bCountsDrops) CountDropped(f);
            }
            m_NextFrame = current;
            continue;
        }
        if (m_PendingDrops > 0) {
            --m_PendingDrops;
            CountDropped(m_NextFrame);
            ++m_NextFrame;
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
    RETURN_IF_FAILED(RenderFrame(sample, m_NextFrame, duration));
    ++m_NextFrame;
    ++m_Delivered;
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
    scene.inputCode = m_pBoard->videoInput;
    scene.inputName = ConnectorName(scene.inputCode);
    scene.channel = m_pBoard->channel;
    scene.frameDuration = duration;
    scene.frame = static_cast<uint64_t>(m_FrameBase + frame);
    m_Pattern.Render(scene, data, stride);
    if (m_Config.syncMarks) DrawSyncMark(data, stride, width, height, WholeSecondIn(frame, duration));

    REFERENCE_TIME start = frame * duration;
    REFERENCE_TIME stop = start + duration;
    // A preview stream carries no times, as a Smart Tee's preview output: the
    // renderer shows each frame as it comes.
    if (m_bCountsDrops)
        sample->SetTime(&start, &stop);
    else
        sample->SetTime(nullptr, nullptr);
    LONGLONG mediaStart = frame, mediaStop = frame + 1;
    sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(m_bDiscontinuity ? TRUE : FALSE);
    sample->SetActualDataLength(needed);
    m_bDiscontinuity = false;
    PublishCaptureTime(scene.frame, start);
    return S_OK;
}

void CCapturePin::PublishCaptureTime(uint64_t frame, REFERENCE_TIME start)
{
    REFERENCE_TIME now = 0;
    LARGE_INTEGER counter, frequency;
    if (!m_pFrameTimes || Now(&now) != S_OK) return;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    const LONGLONG back = static_cast<LONGLONG>((now - start) * (frequency.QuadPart / 1e7));
    board::FrameTimes::Publish(m_pFrameTimes, !m_bCountsDrops, static_cast<uint32_t>(frame & 0xFFFFFF),
                               counter.QuadPart - back);
}

STDMETHODIMP CCapturePin::SetFormat(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) return E_POINTER;
    AutoLock lock(m_Lock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    CMediaType resolved;
    RETURN_IF_FAILED(board::Resolve(pmt, m_Config.hdyc, m_Config.answer486, &resolved, m_Config.hdycInForce));
    // A connected pin keeps its connection's type until it is reconnected; the
    // next connection offers the new format first.
    return m_Format.Set(resolved);
}

STDMETHODIMP CCapturePin::GetFormat(AM_MEDIA_TYPE** pmt)
{
    if (!pmt) return E_POINTER;
    *pmt = nullptr;
    AutoLock lock(m_Lock);
    *pmt = CreateMediaType(&m_Format);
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
        board::Capability(index, m_Config.hdyc, &mt, reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps));
    if (hr != S_OK) return hr;
    *pmt = CreateMediaType(&mt);
    return *pmt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CCapturePin::GetNumDropped(LONG* count)
{
    if (!count) return E_POINTER;
    *count = m_Dropped;
    return S_OK;
}

STDMETHODIMP CCapturePin::GetNumNotDropped(LONG* count)
{
    if (!count) return E_POINTER;
    *count = m_Delivered;
    return S_OK;
}

STDMETHODIMP CCapturePin::GetDroppedInfo(LONG size, LONG* frames, LONG* copied)
{
    if (!frames || !copied) return E_POINTER;
    if (size <= 0) return E_INVALIDARG;
    LONG total = m_Dropped;
    LONG kept = std::min<LONG>(total, DropLog);
    LONG n = std::min(size, kept);
    // The oldest of the kept entries first.
    for (LONG i = 0; i < n; ++i) frames[i] = m_DropLog[(total - kept + i) % DropLog];
    *copied = n;
    return S_OK;
}

STDMETHODIMP CCapturePin::GetAverageFrameSize(LONG* size)
{
    if (!size) return E_POINTER;
    AutoLock lock(m_Lock);
    const VIDEOINFOHEADER* vih = m_Format.VideoInfo();
    *size = vih ? static_cast<LONG>(vih->bmiHeader.biSizeImage) : 0;
    return S_OK;
}

STDMETHODIMP CCapturePin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props)
{
    AutoLock lock(m_Lock);
    return m_Negotiation.Suggest(props, IsConnected());
}

STDMETHODIMP CCapturePin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* props)
{
    AutoLock lock(m_Lock);
    return m_Negotiation.Granted(props, IsConnected());
}
