#include "CAudioPin.h"

#include <mmreg.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr WORD Channels = 2;
constexpr WORD BytesPerFrame = 4;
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
      config_(config),
      rate_(config.rate48000 || !config.rate44100 ? 48000 : 44100)
{}

STDMETHODIMP CAudioPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

bool CAudioPin::RateSupported(DWORD rate) const
{
    return (rate == 44100 && config_.rate44100) || (rate == 48000 && config_.rate48000);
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
    return MakeType(rate_, mt);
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
    rate_ = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat)->nSamplesPerSec;
    return S_OK;
}

HRESULT CAudioPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(m_mt.pbFormat);
    if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
    LONG bytes = static_cast<LONG>(BufferFrames(wf->nSamplesPerSec) * BytesPerFrame);
    props->cBuffers = std::max<LONG>(props->cBuffers, 8);
    props->cbBuffer = std::max<LONG>(props->cbBuffer, bytes);
    if (props->cbAlign <= 0) props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    return actual.cbBuffer >= bytes ? S_OK : E_FAIL;
}

HRESULT CAudioPin::OnThreadStart()
{
    streamRate_ = reinterpret_cast<const WAVEFORMATEX*>(m_mt.pbFormat)->nSamplesPerSec;
    samplesSent_ = 0;
    started_ = false;
    return S_OK;
}

namespace {
constexpr REFERENCE_TIME PresentationDelay = 2000000;  // 200 ms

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

HRESULT CAudioPin::FillBuffer(IMediaSample* sample)
{
    const DWORD rate = streamRate_;
    const DWORD frames = BufferFrames(rate);
    BYTE* data = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&data));
    if (sample->GetSize() < static_cast<LONG>(frames * BytesPerFrame)) return VFW_E_BUFFER_OVERFLOW;

    // A buffer goes out when the time it covers has passed on the device's own
    // clock (the performance counter), as from a sound card. Pacing on the
    // graph clock instead would starve an audio renderer that is that clock.
    for (;;) {
        if (StopRequested()) return S_OK;
        REFERENCE_TIME now = 0;
        if (RunState() != State_Running || StreamTime(&now) != S_OK) {
            started_ = false;
            if (WaitForStop(5)) return S_OK;
            continue;
        }
        if (!started_) {
            // The first buffer starts now on the stream clock; later ones follow
            // by sample count, so the stamps have no jitter.
            streamOrigin_ = std::max<REFERENCE_TIME>(0, now);
            deviceOrigin_ = DeviceTime();
            samplesSent_ = 0;
            started_ = true;
        }
        const REFERENCE_TIME due = (samplesSent_ + frames) * 10000000 / rate;
        const REFERENCE_TIME elapsed = DeviceTime() - deviceOrigin_;
        if (elapsed >= due) break;
        DWORD ms = static_cast<DWORD>((due - elapsed) / 10000);
        if (WaitForStop(ms ? ms : 1)) return S_OK;
    }
    REFERENCE_TIME start = streamOrigin_ + samplesSent_ * 10000000 / rate;
    REFERENCE_TIME stop = streamOrigin_ + (samplesSent_ + frames) * 10000000 / rate;

    auto* out = reinterpret_cast<int16_t*>(data);
    const double stepLeft = 2 * Pi * 1000.0 / rate, stepRight = 2 * Pi * 1500.0 / rate;
    for (DWORD i = 0; i < frames; ++i) {
        out[2 * i] = static_cast<int16_t>(8000 * std::sin(phaseLeft_));
        out[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(phaseRight_));
        phaseLeft_ = std::fmod(phaseLeft_ + stepLeft, 2 * Pi);
        phaseRight_ = std::fmod(phaseRight_ + stepRight, 2 * Pi);
    }
    // Stamped a little ahead of the capture time, as a capture driver's latency
    // offset does: an audio renderer may skip a buffer that is already late.
    start += PresentationDelay;
    stop += PresentationDelay;
    sample->SetTime(&start, &stop);
    LONGLONG mediaStart = samplesSent_, mediaStop = samplesSent_ + frames;
    sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetSyncPoint(TRUE);
    sample->SetActualDataLength(static_cast<LONG>(frames * BytesPerFrame));
    samplesSent_ += frames;
    return S_OK;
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
    rate_ = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat)->nSamplesPerSec;
    return S_OK;
}

STDMETHODIMP CAudioPinWithConfig::GetFormat(AM_MEDIA_TYPE** pmt)
{
    if (!pmt) return E_POINTER;
    *pmt = nullptr;
    CMediaType mt;
    {
        AutoLock lock(m_Lock);
        RETURN_IF_FAILED(MakeType(rate_, &mt));
    }
    *pmt = CreateMediaType(&mt);
    return *pmt ? S_OK : E_OUTOFMEMORY;
}

DWORD CAudioPinWithConfig::RateAt(int index) const
{
    DWORD rates[2];
    int n = 0;
    if (config_.rate48000) rates[n++] = 48000;
    if (config_.rate44100) rates[n++] = 44100;
    return index >= 0 && index < n ? rates[index] : 0;
}

STDMETHODIMP CAudioPinWithConfig::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size) return E_POINTER;
    *count = (config_.rate48000 ? 1 : 0) + (config_.rate44100 ? 1 : 0);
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
