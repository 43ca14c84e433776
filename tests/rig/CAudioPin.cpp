#include "CAudioPin.h"

#include <mmreg.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr WORD Channels = 2;
constexpr LONG BytesPerFrame = 4;
constexpr DWORD BufferMs = 20;
constexpr double Pi = 3.14159265358979323846;

DWORD BufferFrames(DWORD rate)
{
    return rate * BufferMs / 1000;
}

}  // namespace

CAudioPin::CAudioPin(CSource* filter, HRESULT* phr, const AudioConfig& config)
    : CSourceStream("Stand-in audio pin", phr, filter, L"Capture"),
      PinCategory(PIN_CATEGORY_CAPTURE),
      m_Config(config),
      m_Rate(config.rate48000 || !config.rate44100 ? 48000 : 44100)
{}

STDMETHODIMP CAudioPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (riid == IID_IAMBufferNegotiation && m_Config.negotiation != BoardConfig::Negotiation::None)
        return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

bool CAudioPin::RateSupported(DWORD rate) const
{
    return (rate == 44100 && m_Config.rate44100) || (rate == 48000 && m_Config.rate48000);
}

HRESULT CAudioPin::MakeType(DWORD rate, CMediaType* mt)
{
    mt->Reset();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetSampleSize(BytesPerFrame);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    RETURN_IF_NULL_ALLOC(wf);
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = Channels;
    wf->nSamplesPerSec = rate;
    wf->nAvgBytesPerSec = rate * BytesPerFrame;
    wf->nBlockAlign = BytesPerFrame;
    wf->wBitsPerSample = 16;
    wf->cbSize = 0;
    return S_OK;
}

HRESULT CAudioPin::CheckPcm(const AM_MEDIA_TYPE* mt) const
{
    if (!mt || mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM ||
        mt->formattype != FORMAT_WaveFormatEx || mt->cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD) ||
        !mt->pbFormat)
        return VFW_E_INVALIDMEDIATYPE;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
    if (wf->wFormatTag != WAVE_FORMAT_PCM || wf->nChannels != Channels || wf->wBitsPerSample != 16 ||
        wf->nBlockAlign != BytesPerFrame || wf->nAvgBytesPerSec != wf->nSamplesPerSec * BytesPerFrame ||
        !RateSupported(wf->nSamplesPerSec))
        return VFW_E_INVALIDMEDIATYPE;
    return S_OK;
}

HRESULT CAudioPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    AutoLock lock(m_Lock);
    return MakeType(m_Rate, mt);
}

HRESULT CAudioPin::CheckMediaType(const CMediaType* mt)
{
    return SUCCEEDED(CheckPcm(mt)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioPin::SetMediaType(const CMediaType* mt)
{
    RETURN_IF_FAILED(CheckPcm(mt));
    RETURN_IF_FAILED(CBasePin::SetMediaType(mt));
    AutoLock lock(m_Lock);
    m_Rate = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat)->nSamplesPerSec;
    return S_OK;
}

HRESULT CAudioPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(m_mt.pbFormat);
    if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
    LONG bytes = static_cast<LONG>(BufferFrames(wf->nSamplesPerSec) * BytesPerFrame);
    LONG buffers = DefaultBuffers;
    if (m_Config.negotiation == BoardConfig::Negotiation::Honoured) {
        // The suggestion within the device's limits, in whole sample frames.
        AutoLock lock(m_Lock);
        const ALLOCATOR_PROPERTIES& asked = m_Negotiation.Suggested();
        const LONG most = static_cast<LONG>(wf->nSamplesPerSec * MaxBufferMs / 1000 * BytesPerFrame);
        if (asked.cbBuffer >= BytesPerFrame)
            bytes = std::min(asked.cbBuffer, most) / BytesPerFrame * BytesPerFrame;
        if (asked.cBuffers > 0) buffers = std::min(asked.cBuffers, MaxBuffers);
        if (asked.cbAlign > 0) props->cbAlign = std::max(props->cbAlign, asked.cbAlign);
        if (asked.cbPrefix > 0) props->cbPrefix = std::max(props->cbPrefix, asked.cbPrefix);
    }
    props->cBuffers = std::max<LONG>(props->cBuffers, buffers);
    props->cbBuffer = std::max<LONG>(props->cbBuffer, bytes);
    if (props->cbAlign <= 0) props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    if (actual.cbBuffer < bytes) return E_FAIL;
    // Every buffer holds the length asked for, whatever the allocator rounded to.
    actual.cbBuffer = bytes;
    m_Negotiation.SetGranted(actual);
    return S_OK;
}

STDMETHODIMP CAudioPin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props)
{
    AutoLock lock(m_Lock);
    return m_Negotiation.Suggest(props, IsConnected());
}

STDMETHODIMP CAudioPin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* props)
{
    AutoLock lock(m_Lock);
    return m_Negotiation.Granted(props, IsConnected());
}

namespace {

constexpr REFERENCE_TIME Second = 10000000;
constexpr DWORD ClickMs = 2;                      // the marker: a full-scale burst, far above the tone
constexpr REFERENCE_TIME DeliveryLead = 1000000;  // 100 ms

// 100-ns units of the performance counter.
REFERENCE_TIME DeviceTime()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<REFERENCE_TIME>(c.QuadPart / f.QuadPart * 10000000 +
                                       c.QuadPart % f.QuadPart * 10000000 / f.QuadPart);
}

}  // namespace

HRESULT CAudioPin::Active()
{
    RETURN_IF_FAILED(CBaseOutputPin::Active());
    m_StreamRate = reinterpret_cast<const WAVEFORMATEX*>(m_mt.pbFormat)->nSamplesPerSec;
    ALLOCATOR_PROPERTIES granted{};
    Ignore(m_Negotiation.Granted(&granted, true));
    m_BufferFrames = static_cast<DWORD>(granted.cbBuffer / BytesPerFrame);
    if (!m_BufferFrames) m_BufferFrames = BufferFrames(m_StreamRate);
    m_SamplesCaptured = 0;
    m_bStarted = false;
    m_bDiscontinuity = false;
    HRESULT hr = m_Queue.Start(this, [this] { CaptureLoop(); });
    if (FAILED(hr)) Ignore(CBaseOutputPin::Inactive());
    return hr;
}

HRESULT CAudioPin::Inactive()
{
    m_Queue.RequestStop();
    HRESULT hr = m_pAllocator ? CBaseOutputPin::Inactive() : S_OK;
    m_Queue.Join();
    return hr;
}

// Never called: the capture queue fills the buffers.
HRESULT CAudioPin::FillBuffer(IMediaSample*)
{
    return E_UNEXPECTED;
}

void CAudioPin::CaptureLoop()
{
    // Buffers are paced on the device's own clock, as from a sound card. Pacing
    // on the graph clock instead would starve an audio renderer that is that clock.
    for (;;) {
        if (m_Queue.StopRequested()) return;
        REFERENCE_TIME now = 0;
        if (RunState() != State_Running || StreamTime(&now) != S_OK) {
            m_bStarted = false;
            if (m_Queue.WaitForStop(5)) return;
            continue;
        }
        if (!m_bStarted) {
            // The first buffer starts now on the stream clock, which may still
            // be before the stream's start (a graph may start it a moment after
            // Run): then the first stamps are negative, never moved up to 0, or
            // the sound would be stamped later than it was heard. Later buffers
            // follow by sample count, so the stamps have no jitter.
            m_StreamOrigin = now;
            m_DeviceOrigin = DeviceTime();
            m_SamplesCaptured = 0;
            m_bStarted = true;
        }
        // As a sound card, a buffer goes out once the time it covers has passed.
        // The rig's default sends it ahead instead, a little before that time
        // begins (the tone is made, not heard): Wine's DirectSound renderer drops
        // sound that arrives after its stamp, where Windows' renderer plays a
        // live source's buffer that comes a buffer length late.
        const REFERENCE_TIME ahead =
            m_Config.deliverAhead ? m_BufferFrames * Second / m_StreamRate + DeliveryLead : 0;
        const REFERENCE_TIME due = (m_SamplesCaptured + m_BufferFrames) * Second / m_StreamRate - ahead;
        const REFERENCE_TIME elapsed = DeviceTime() - m_DeviceOrigin;
        if (elapsed < due) {
            DWORD ms = static_cast<DWORD>((due - elapsed) / 10000);
            if (m_Queue.WaitForStop(ms ? ms : 1)) return;
            continue;
        }
        CaptureBuffer();
    }
}

void CAudioPin::CaptureBuffer()
{
    const LONGLONG first = m_SamplesCaptured;
    m_SamplesCaptured += m_BufferFrames;
    ComPtr<IMediaSample> sample = m_Queue.FreeBuffer();
    BYTE* data = nullptr;
    if (!sample || FAILED(sample->GetPointer(&data)) ||
        sample->GetSize() < static_cast<LONG>(m_BufferFrames * BytesPerFrame)) {
        m_bDiscontinuity = true;  // this stretch of sound is lost
        return;
    }
    Fill(reinterpret_cast<int16_t*>(data), first, m_BufferFrames);
    REFERENCE_TIME start = m_StreamOrigin + first * Second / m_StreamRate;
    REFERENCE_TIME stop = m_StreamOrigin + (first + m_BufferFrames) * Second / m_StreamRate;
    sample->SetTime(&start, &stop);
    LONGLONG mediaStart = first, mediaStop = first + m_BufferFrames;
    sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(m_bDiscontinuity ? TRUE : FALSE);
    sample->SetActualDataLength(static_cast<LONG>(m_BufferFrames * BytesPerFrame));
    m_bDiscontinuity = false;
    m_Queue.Push(std::move(sample));
}

// Sound samples [first, first + frames) of the stream: the tone, and with
// markers on a click at the first sample of every whole second of stream time
// from 1 s on.
void CAudioPin::Fill(int16_t* out, LONGLONG first, DWORD frames) const
{
    const DWORD rate = m_StreamRate;
    const LONGLONG clickLength = rate * ClickMs / 1000;
    for (DWORD i = 0; i < frames; ++i) {
        const LONGLONG n = first + i;
        const double t = static_cast<double>(n % rate) / rate;
        int16_t left = static_cast<int16_t>(8000 * std::sin(2 * Pi * 1000.0 * t));
        int16_t right = static_cast<int16_t>(8000 * std::sin(2 * Pi * 1500.0 * t));
        if (m_Config.syncMarks) {
            // Stream time of sample n, and the sample index of the last whole second before it.
            const REFERENCE_TIME at = m_StreamOrigin + n * Second / rate;
            const REFERENCE_TIME second = at / Second * Second;
            const LONGLONG secondSample = ((second - m_StreamOrigin) * rate + Second - 1) / Second;
            if (second >= Second && second >= m_StreamOrigin && n - secondSample < clickLength)
                left = right = (n - secondSample) % 2 ? -28000 : 28000;
        }
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }
}

CAudioPinWithConfig::CAudioPinWithConfig(CSource* filter, HRESULT* phr, const AudioConfig& config)
    : CAudioPin(filter, phr, config)
{}

STDMETHODIMP CAudioPinWithConfig::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CAudioPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CAudioPinWithConfig::SetFormat(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) return E_POINTER;
    AutoLock lock(m_Lock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    RETURN_IF_FAILED(CheckPcm(pmt));
    m_Rate = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat)->nSamplesPerSec;
    return S_OK;
}

STDMETHODIMP CAudioPinWithConfig::GetFormat(AM_MEDIA_TYPE** pmt)
{
    if (!pmt) return E_POINTER;
    *pmt = nullptr;
    CMediaType mt;
    {
        AutoLock lock(m_Lock);
        RETURN_IF_FAILED(MakeType(m_Rate, &mt));
    }
    *pmt = CreateMediaType(&mt);
    return *pmt ? S_OK : E_OUTOFMEMORY;
}

DWORD CAudioPinWithConfig::RateAt(int index) const
{
    DWORD rates[2];
    int n = 0;
    if (m_Config.rate48000) rates[n++] = 48000;
    if (m_Config.rate44100) rates[n++] = 44100;
    return index >= 0 && index < n ? rates[index] : 0;
}

STDMETHODIMP CAudioPinWithConfig::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size) return E_POINTER;
    *count = (m_Config.rate48000 ? 1 : 0) + (m_Config.rate44100 ? 1 : 0);
    *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP CAudioPinWithConfig::GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps)
{
    if (!pmt || !caps) return E_POINTER;
    *pmt = nullptr;
    DWORD rate = RateAt(index);
    if (!rate) return S_FALSE;
    CMediaType mt;
    RETURN_IF_FAILED(MakeType(rate, &mt));
    auto* c = reinterpret_cast<AUDIO_STREAM_CONFIG_CAPS*>(caps);
    ZeroMemory(c, sizeof *c);
    c->guid = MEDIATYPE_Audio;
    c->MinimumChannels = c->MaximumChannels = Channels;
    c->ChannelsGranularity = 1;
    c->MinimumBitsPerSample = c->MaximumBitsPerSample = 16;
    c->BitsPerSampleGranularity = 16;
    c->MinimumSampleFrequency = c->MaximumSampleFrequency = rate;
    c->SampleFrequencyGranularity = 1;
    *pmt = CreateMediaType(&mt);
    return *pmt ? S_OK : E_OUTOFMEMORY;
}
