/*
 * Creates an audio source filter from the configuration entry at its index and gives it one output
 * pin, with or without stream configuration. The pin does the streaming; the filter answers
 * interface queries, fixed dropped-frame figures and state requests.
 */
#include "CAudioCapture.h"
#include "CAudioPin.h"
#include "StandInIds.h"

#include <new>

CUnknown* CAudioCapture::Create(int index, IUnknown* outer, HRESULT* hr)
{
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    CTestRigConfig config = CTestRigConfig::Load();
    const auto& devices = config.AudioDevices();
    // An index past the configured devices gets a default AudioConfig instead of failing.
    AudioConfig device = index < static_cast<int>(devices.size()) ? devices[index] : AudioConfig{};
    // The constructor reports a failed pin through hr while the object is still returned, so a
    // caller must check both.
    auto* f = new (std::nothrow) CAudioCapture(index, device, hr);
    if (!f) *hr = E_OUTOFMEMORY;
    return f;
}

CAudioCapture::CAudioCapture(int index, const AudioConfig& config, HRESULT* phr)
    : CSource("Stand-in audio capture", nullptr, standins::AudioClsid(index)),
      m_DroppedFrames(config.droppedFrames)
{
    if (config.streamConfig) {
        // The pointer is not kept here because the CSourceStream base adds the pin to its filter.
        if (!new (std::nothrow) CAudioPinWithConfig(this, phr, config)) *phr = E_OUTOFMEMORY;
    } else {
        if (!new (std::nothrow) CAudioPin(this, phr, config)) *phr = E_OUTOFMEMORY;
    }
}

STDMETHODIMP CAudioCapture::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    // Without the flag the query falls through to the base class.
    if (riid == IID_IAMDroppedFrames && m_DroppedFrames)
        return GetInterface(static_cast<IAMDroppedFrames*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CAudioCapture::GetNumDropped(LONG* count)
{
    if (!count) return E_POINTER;
    *count = AudioCountsAhead;
    return S_OK;
}

STDMETHODIMP CAudioCapture::GetNumNotDropped(LONG* count)
{
    if (!count) return E_POINTER;
    *count = AudioCountsAhead;
    return S_OK;
}

STDMETHODIMP CAudioCapture::GetDroppedInfo(LONG size, LONG* frames, LONG* copied)
{
    // A valid call succeeds with zero entries copied.
    if (!frames || !copied || size <= 0) return E_INVALIDARG;
    *copied = 0;
    return S_OK;
}

STDMETHODIMP CAudioCapture::GetAverageFrameSize(LONG* size)
{
    if (!size) return E_POINTER;
    *size = 0;
    return S_OK;
}

STDMETHODIMP CAudioCapture::GetState(DWORD ms, FILTER_STATE* state)
{
    RETURN_IF_FAILED(CSource::GetState(ms, state));
    // The pin pushes buffers only while running, so a paused graph must not wait for a first
    // sample.
    return *state == State_Paused ? VFW_S_CANT_CUE : S_OK;
}
