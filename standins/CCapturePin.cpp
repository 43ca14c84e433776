#include "CCapturePin.h"
#include "BoardFormats.h"

#include <algorithm>

namespace {

constexpr REFERENCE_TIME PollInterval = 2500000;  // 250 ms between looks at InjectDrops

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
    // Two bytes per pixel, so 1280 x 720 needs 1280 * 2 * 720 = 1843200 bytes. The height may be
    // negative for top-down rows, hence the absolute value.
    LONG frameBytes = vih->bmiHeader.biWidth * 2 * std::abs(vih->bmiHeader.biHeight);
    props->cBuffers = std::max<LONG>(props->cBuffers, 3);
    props->cbBuffer = std::max<LONG>(props->cbBuffer, frameBytes);
    if (props->cbAlign <= 0) props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    return actual.cbBuffer >= frameBytes && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

HRESULT CCapturePin::OnThreadStart()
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
    return S_OK;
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
    // fetch_add returns the count before this drop, which is the ring position: the first drop
    // goes to entry 0, and the 65th (n = 64) overwrites it.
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
        if (config_.noFrames || RunState() != State_Running || Now(&now) != S_OK) {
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
    int width = vih->bmiHeader.biWidth;
    int height = std::abs(vih->bmiHeader.biHeight);
    REFERENCE_TIME duration = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : board::DefaultDuration;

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

    REFERENCE_TIME start = 0;
    if (!WaitForSlot(duration, &start)) return S_OK;  // stopping: the sample is dropped

    picture::PatternScene scene;
    scene.width = width;
    scene.height = height;
    scene.inputCode = state_->videoInput;
    scene.inputName = ConnectorName(scene.inputCode);
    scene.channel = state_->channel;
    scene.frameDuration = duration;
    scene.frame = static_cast<uint64_t>(frameBase_ + nextFrame_);
    pattern_.Render(scene, data, stride);

    REFERENCE_TIME stop = start + duration;
    // A preview stream carries no times, as a Smart Tee's preview output: the
    // renderer shows each frame as it comes.
    if (countsDrops_)
        sample->SetTime(&start, &stop);
    else
        sample->SetTime(nullptr, nullptr);
    LONGLONG mediaStart = nextFrame_, mediaStop = nextFrame_ + 1;
    sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(discontinuity_ ? TRUE : FALSE);
    sample->SetActualDataLength(needed);
    discontinuity_ = false;
    ++nextFrame_;
    ++delivered_;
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
    // Read once, so the count and the ring positions below agree even if the streaming thread adds
    // a drop meanwhile.
    LONG total = dropped_;
    LONG kept = std::min<LONG>(total, DropLog);
    // With 70 drops and size 10, kept is 64 and reading starts at entry 6, the oldest not
    // overwritten, and runs to entry 15.
    LONG n = std::min(size, kept);
    // The oldest of the kept entries first.
    for (LONG i = 0; i < n; ++i) frames[i] = dropLog_[(total - kept + i) % DropLog];
    *copied = n;
    return S_OK;
}

// The image size stated by the format in force, not a measurement of delivered samples; 0 if there
// is no video format block.
STDMETHODIMP CCapturePin::GetAverageFrameSize(LONG* size)
{
    if (!size) return E_POINTER;
    AutoLock lock(m_Lock);
    const VIDEOINFOHEADER* vih = format_.VideoInfo();
    *size = vih ? static_cast<LONG>(vih->bmiHeader.biSizeImage) : 0;
    return S_OK;
}
