// A pin that stands for an analog connection between a board's filters (tuner ->
// crossbar -> capture filter). No samples flow over it; it exists so the graph
// shows the board's filters connected, as a real board's are.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

class CAnalogPin : public CBasePin {
public:
    // majorType: MEDIATYPE_AnalogVideo or MEDIATYPE_AnalogAudio.
    CAnalogPin(CBaseFilter* filter, HRESULT* phr, LPCWSTR name, PIN_DIRECTION dir, const GUID& majorType);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;

    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

private:
    GUID m_MajorType;
};
