#include "CAviMux.h"
#include "CAviMuxInput.h"
#include "CAviMuxOutput.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

bool ReadRigValue(const wchar_t* name, DWORD type, void* data, DWORD size)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vireska\\TestRig", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD found = 0;
    const bool ok =
        RegQueryValueExW(key, name, nullptr, &found, static_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
        found == type;
    RegCloseKey(key);
    return ok;
}

}  // namespace

// MuxRefuse: "create" (no filter), "run" (Run fails).
bool CAviMux::RefuseSwitch(const wchar_t* what)
{
    wchar_t value[32] = {};
    return ReadRigValue(L"MuxRefuse", REG_SZ, value, sizeof value - sizeof(wchar_t)) &&
           _wcsicmp(value, what) == 0;
}

// MuxFailAfterMB: a write fails once a file holds that many MiB of samples.
DWORD CAviMux::FailAfterBytes()
{
    DWORD mb = 0;
    return ReadRigValue(L"MuxFailAfterMB", REG_DWORD, &mb, sizeof mb) && mb < 4096 ? mb << 20 : 0;
}

CUnknown* CAviMux::Create(IUnknown* outer, HRESULT* hr)
{
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    if (RefuseSwitch(L"create")) {
        *hr = E_FAIL;
        return nullptr;
    }
    auto* f = new (std::nothrow) CAviMux(hr);
    if (!f) *hr = E_OUTOFMEMORY;
    return f;
}

CAviMux::CAviMux(HRESULT* phr)
    : CBaseFilter("AVI Mux", nullptr, CLSID_AviDest), m_pOutput(std::make_unique<CAviMuxOutput>(this, phr))
{
    m_Inputs.push_back(std::make_unique<CAviMuxInput>(this, phr, L"Input 01"));
}

CAviMux::~CAviMux() = default;

STDMETHODIMP CAviMux::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IConfigInterleaving) return GetInterface(static_cast<IConfigInterleaving*>(this), ppv);
    if (riid == IID_IConfigAviMux) return GetInterface(static_cast<IConfigAviMux*>(this), ppv);
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CAviMux::GetPinCount()
{
    AutoLock lock(m_InputsLock);
    return 1 + static_cast<int>(m_Inputs.size());
}

CBasePin* CAviMux::GetPin(int index)
{
    if (index == 0) return m_pOutput.get();
    AutoLock lock(m_InputsLock);
    return index > 0 && index <= static_cast<int>(m_Inputs.size()) ? m_Inputs[index - 1].get() : nullptr;
}

void CAviMux::InputConnected()
{
    AutoLock lock(m_InputsLock);
    for (const auto& in : m_Inputs)
        if (!in->IsConnected()) return;
    if (m_Inputs.size() >= 99) return;  // stream numbers have two digits
    wchar_t name[16];
    wsprintfW(name, L"Input %02d", static_cast<int>(m_Inputs.size()) + 1);
    HRESULT hr = S_OK;
    auto* pin = new (std::nothrow) CAviMuxInput(this, &hr, name);
    if (!pin) return;
    m_Inputs.emplace_back(pin);
    IncrementPinVersion();
}

std::vector<CAviMuxInput*> CAviMux::ConnectedInputs()
{
    std::vector<CAviMuxInput*> connected;
    AutoLock lock(m_InputsLock);
    for (const auto& in : m_Inputs)
        if (in->IsConnected()) connected.push_back(in.get());
    return connected;
}

// Under the filter lock, once the pins are active.
void CAviMux::BeginFile()
{
    std::vector<CAviMuxInput*> inputs = ConnectedInputs();
    AutoLock lock(m_FileLock);
    if (m_pFile || inputs.empty() || !m_pOutput->IsConnected()) return;
    m_bFailed = false;
    m_pFile = std::make_unique<CAviFile>(*m_pOutput);
    m_Written = 0;
    m_Appended = 0;
    m_FailAfter = FailAfterBytes();
    m_pFile->SetLegacyIndex(m_CompatibilityIndex != FALSE);
    for (CAviMuxInput* in : inputs) {
        in->SetStream(m_pFile->AddStream(in->Describe()));
        in->Line() = CAviMuxInput::Timeline{};
    }
    if (!m_pFile->Begin()) WriteFailed();
}

// From control calls under the filter lock, or on the streaming thread that
// delivered the last end of stream.
void CAviMux::FinishFile()
{
    AutoLock lock(m_FileLock);
    if (!m_pFile || !m_pFile->Begun() || m_pFile->Finished() || m_bFailed) return;
    if (!m_pFile->Finish()) WriteFailed();
}

// Under the file lock. The writer stops hearing from us; the graph learns why.
void CAviMux::WriteFailed()
{
    m_pOutput->Discard();
    if (m_bFailed) return;
    m_bFailed = true;
    (void)NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
}

HRESULT CAviMux::WriteSample(CAviMuxInput* input, IMediaSample* sample)
{
    BYTE* data = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&data));
    long length = sample->GetActualDataLength();
    if (length < 0) return E_INVALIDARG;
    bool key = input->AlwaysKey() || sample->IsSyncPoint() == S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    bool timed = SUCCEEDED(sample->GetTime(&start, &stop));

    AutoLock lock(m_FileLock);
    if (m_bFailed) return S_FALSE;
    // Between a finishing pause and the next Run the file is closed: late samples
    // of that moment are not part of it.
    if (!m_pFile || !m_pFile->Begun() || m_pFile->Finished() || input->Stream() < 0) return S_OK;
    m_Appended += static_cast<ULONGLONG>(length);
    if ((m_FailAfter && m_Appended > m_FailAfter) || !WriteGap(input, sample, timed, start) ||
        !m_pFile->Append(input->Stream(), data, static_cast<uint32_t>(length), key)) {
        WriteFailed();
        return S_FALSE;
    }
    ++input->Line().frames;
    if (timed && stop > m_Written) m_Written = stop;
    return S_OK;
}

// Under the file lock, before a sample is appended. Frames the stream skipped
// (counted from its media times, or else from its time stamps) become empty
// chunks: a player shows the frame before again, and the picture stays on the
// sound's time line.
bool CAviMux::WriteGap(CAviMuxInput* input, IMediaSample* sample, bool timed, REFERENCE_TIME start)
{
    CAviMuxInput::Timeline& line = input->Line();
    LONGLONG mediaStart = 0, mediaStop = 0;
    const bool counted = sample->GetMediaTime(&mediaStart, &mediaStop) == S_OK;
    if (!line.begun) {
        line.begun = true;
        line.timed = timed;
        line.first = start;
        line.counted = counted;
        line.firstFrame = mediaStart;
        AlignStarts();
        return true;
    }
    const REFERENCE_TIME frameTime = input->FrameTime();
    if (frameTime <= 0) return true;  // sound, or video of unknown rate
    LONGLONG frame = -1;
    if (line.counted && counted)
        frame = mediaStart - line.firstFrame;
    else if (line.timed && timed)
        frame = (start - line.first + frameTime / 2) / frameTime;
    // Never more than an hour of empty chunks: a stamp that far off is wrong.
    const LONGLONG most = 36000000000LL / frameTime;
    if (frame <= static_cast<LONGLONG>(line.frames) || frame - static_cast<LONGLONG>(line.frames) > most)
        return true;
    const bool key = input->AlwaysKey();
    for (; static_cast<LONGLONG>(line.frames) < frame; ++line.frames)
        if (!m_pFile->Append(input->Stream(), nullptr, 0, key)) return false;
    return true;
}

// Under the file lock, whenever a stream has written its first sample: the
// earliest first time stamp is the file's 0, every other stream starts later by
// the difference, in its own units.
void CAviMux::AlignStarts()
{
    std::vector<CAviMuxInput*> inputs = ConnectedInputs();
    bool any = false;
    REFERENCE_TIME origin = 0;
    for (CAviMuxInput* in : inputs) {
        const CAviMuxInput::Timeline& line = in->Line();
        if (in->Stream() < 0 || !line.begun || !line.timed) continue;
        origin = any ? std::min(origin, line.first) : line.first;
        any = true;
    }
    if (!any) return;
    for (CAviMuxInput* in : inputs) {
        const CAviMuxInput::Timeline& line = in->Line();
        if (in->Stream() < 0 || !line.begun || !line.timed) continue;
        const AviStreamDesc desc = in->Describe();
        if (!desc.scale) continue;
        // units = seconds * rate / scale, rounded.
        const double units = double(line.first - origin) / 1e7 * desc.rate / desc.scale;
        (void)m_pFile->SetStart(in->Stream(), static_cast<uint32_t>(units + 0.5));
    }
}

void CAviMux::InputEnded()
{
    for (CAviMuxInput* in : ConnectedInputs())
        if (!in->IsAtEndOfStream()) return;
    // Every stream has ended: the file is whole, and the writer reports completion.
    FinishFile();
    (void)m_pOutput->DeliverEndOfStream();
}

STDMETHODIMP CAviMux::Run(REFERENCE_TIME tStart)
{
    if (RefuseSwitch(L"run")) return E_FAIL;
    AutoLock lock(m_Lock);
    if (m_State == State_Stopped) RETURN_IF_FAILED(Pause());
    {
        AutoLock file(m_FileLock);
        if (m_pFile && m_pFile->Finished() && !m_bFailed) (void)m_pFile->Resume();
    }
    return CBaseFilter::Run(tStart);
}

// Stopped -> Paused begins the file: sources may deliver while paused, and the
// writer (paused before us) takes samples then. Running -> Paused finishes it.
STDMETHODIMP CAviMux::Pause()
{
    AutoLock lock(m_Lock);
    if (m_State == State_Running) FinishFile();
    bool starting = m_State == State_Stopped;
    HRESULT hr = CBaseFilter::Pause();
    if (starting) BeginFile();
    return hr;
}

STDMETHODIMP CAviMux::Stop()
{
    AutoLock lock(m_Lock);
    if (m_State == State_Running) FinishFile();
    HRESULT hr = CBaseFilter::Stop();
    AutoLock file(m_FileLock);
    m_pOutput->Discard();
    m_pFile.reset();
    for (CAviMuxInput* in : ConnectedInputs()) in->SetStream(-1);
    return hr;
}

STDMETHODIMP CAviMux::put_Mode(InterleavingMode mode)
{
    if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED) return E_INVALIDARG;
    AutoLock lock(m_Lock);
    m_Mode = mode;
    return S_OK;
}

STDMETHODIMP CAviMux::get_Mode(InterleavingMode* mode)
{
    if (!mode) return E_POINTER;
    AutoLock lock(m_Lock);
    *mode = m_Mode;
    return S_OK;
}

STDMETHODIMP CAviMux::put_Interleaving(const REFERENCE_TIME* interleave, const REFERENCE_TIME* preroll)
{
    AutoLock lock(m_Lock);
    if (interleave) m_Interleave = *interleave;
    if (preroll) m_Preroll = *preroll;
    return S_OK;
}

STDMETHODIMP CAviMux::get_Interleaving(REFERENCE_TIME* interleave, REFERENCE_TIME* preroll)
{
    if (!interleave || !preroll) return E_POINTER;
    AutoLock lock(m_Lock);
    *interleave = m_Interleave;
    *preroll = m_Preroll;
    return S_OK;
}

STDMETHODIMP CAviMux::SetMasterStream(LONG stream)
{
    if (stream < -1) return E_INVALIDARG;
    AutoLock lock(m_Lock);
    m_Master = stream;
    return S_OK;
}

STDMETHODIMP CAviMux::GetMasterStream(LONG* stream)
{
    if (!stream) return E_POINTER;
    AutoLock lock(m_Lock);
    *stream = m_Master;
    return S_OK;
}

STDMETHODIMP CAviMux::SetOutputCompatibilityIndex(BOOL on)
{
    AutoLock lock(m_Lock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    m_CompatibilityIndex = on;
    return S_OK;
}

STDMETHODIMP CAviMux::GetOutputCompatibilityIndex(BOOL* on)
{
    if (!on) return E_POINTER;
    AutoLock lock(m_Lock);
    *on = m_CompatibilityIndex;
    return S_OK;
}

// IMediaSeeking: how far the file has got, in stream time (the stop time of the
// latest sample written). Positions cannot be set: a capture file only grows.
STDMETHODIMP CAviMux::GetCapabilities(DWORD* caps)
{
    if (!caps) return E_POINTER;
    *caps = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}

STDMETHODIMP CAviMux::CheckCapabilities(DWORD* caps)
{
    if (!caps) return E_POINTER;
    DWORD own = 0;
    (void)GetCapabilities(&own);
    DWORD asked = *caps;
    *caps &= own;
    return *caps == asked ? S_OK : *caps ? S_FALSE : E_FAIL;
}

STDMETHODIMP CAviMux::IsFormatSupported(const GUID* format)
{
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CAviMux::QueryPreferredFormat(GUID* format)
{
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CAviMux::GetTimeFormat(GUID* format)
{
    return QueryPreferredFormat(format);
}

STDMETHODIMP CAviMux::IsUsingTimeFormat(const GUID* format)
{
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CAviMux::SetTimeFormat(const GUID* format)
{
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME || *format == TIME_FORMAT_NONE ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CAviMux::GetDuration(LONGLONG* duration)
{
    if (!duration) return E_POINTER;
    AutoLock lock(m_FileLock);
    *duration = m_Written;
    return S_OK;
}

STDMETHODIMP CAviMux::GetStopPosition(LONGLONG* stop)
{
    return GetDuration(stop);
}
STDMETHODIMP CAviMux::GetCurrentPosition(LONGLONG* current)
{
    return GetDuration(current);
}

STDMETHODIMP CAviMux::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                        const GUID* sourceFormat)
{
    if (!target) return E_POINTER;
    auto media = [](const GUID* f) { return !f || *f == TIME_FORMAT_MEDIA_TIME; };
    if (!media(targetFormat) || !media(sourceFormat)) return E_INVALIDARG;
    *target = source;
    return S_OK;
}

// The graph seeks every filter (to 0 at Stop, to the paused position at Run);
// a capture file only grows, so the file position stays where it is.
STDMETHODIMP CAviMux::SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAviMux::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    if (current) RETURN_IF_FAILED(GetCurrentPosition(current));
    if (stop) RETURN_IF_FAILED(GetStopPosition(stop));
    return S_OK;
}

STDMETHODIMP CAviMux::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    if (earliest) *earliest = 0;
    return latest ? GetDuration(latest) : S_OK;
}

STDMETHODIMP CAviMux::SetRate(double rate)
{
    return rate == 1.0 ? S_OK : E_NOTIMPL;
}

STDMETHODIMP CAviMux::GetRate(double* rate)
{
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

STDMETHODIMP CAviMux::GetPreroll(LONGLONG* preroll)
{
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}
