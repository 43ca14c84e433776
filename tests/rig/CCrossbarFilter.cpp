#include "CCrossbarFilter.h"
#include "StandInIds.h"

CCrossbarFilter::CCrossbarFilter(SharedBoardState state, bool withTuner, HRESULT* phr)
    : CBaseFilter("Crossbar", nullptr, standins::CrossbarClsid), state_(std::move(state))
{
    auto add = [&](std::vector<Connector>& side, LONG type, LONG related, LPCWSTR name, PIN_DIRECTION dir) {
        const GUID& major = type >= 0x1000 ? MEDIATYPE_AnalogAudio : MEDIATYPE_AnalogVideo;
        side.push_back({type, related, std::make_unique<CAnalogPin>(this, phr, name, dir, major)});
    };
    add(inputs_, PhysConn_Video_Composite, -1, L"Video Composite In", PINDIR_INPUT);
    add(inputs_, PhysConn_Video_SVideo, -1, L"Video SVideo In", PINDIR_INPUT);
    if (withTuner) {
        add(inputs_, PhysConn_Video_Tuner, 3, L"Video Tuner In", PINDIR_INPUT);
        add(inputs_, PhysConn_Audio_Tuner, 2, L"Audio Tuner In", PINDIR_INPUT);
    }
    add(outputs_, PhysConn_Video_VideoDecoder, 1, L"Video Decoder Out", PINDIR_OUTPUT);
    add(outputs_, PhysConn_Audio_AudioDecoder, 0, L"Audio Decoder Out", PINDIR_OUTPUT);
    // Power-on routing: nothing routed, unlike every routing the program sets, so
    // a test sees what the program routed and not what the board started with.
    routes_ = {-1, -1};
    Publish();
}

CCrossbarFilter::~CCrossbarFilter() = default;

STDMETHODIMP CCrossbarFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMCrossbar) return GetInterface(static_cast<IAMCrossbar*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CCrossbarFilter::GetPinCount()
{
    return static_cast<int>(inputs_.size() + outputs_.size());
}

CBasePin* CCrossbarFilter::GetPin(int index)
{
    if (index < 0) return nullptr;
    if (index < static_cast<int>(inputs_.size())) return inputs_[index].pin.get();
    index -= static_cast<int>(inputs_.size());
    return index < static_cast<int>(outputs_.size()) ? outputs_[index].pin.get() : nullptr;
}

CBasePin* CCrossbarFilter::VideoTunerIn() const
{
    for (const Connector& c : inputs_)
        if (c.type == PhysConn_Video_Tuner) return c.pin.get();
    return nullptr;
}

CBasePin* CCrossbarFilter::AudioTunerIn() const
{
    for (const Connector& c : inputs_)
        if (c.type == PhysConn_Audio_Tuner) return c.pin.get();
    return nullptr;
}

STDMETHODIMP CCrossbarFilter::get_PinCounts(LONG* outputs, LONG* inputs)
{
    if (!outputs || !inputs) return E_POINTER;
    *outputs = static_cast<LONG>(outputs_.size());
    *inputs = static_cast<LONG>(inputs_.size());
    return S_OK;
}

STDMETHODIMP CCrossbarFilter::CanRoute(LONG output, LONG input)
{
    if (output < 0 || output >= static_cast<LONG>(outputs_.size())) return E_INVALIDARG;
    if (input == -1) return S_OK;  // disconnecting an output is always possible
    if (input < 0 || input >= static_cast<LONG>(inputs_.size())) return E_INVALIDARG;
    return IsAudio(inputs_[input].type) == IsAudio(outputs_[output].type) ? S_OK : S_FALSE;
}

STDMETHODIMP CCrossbarFilter::Route(LONG output, LONG input)
{
    AutoLock lock(m_Lock);
    HRESULT hr = CanRoute(output, input);
    if (hr != S_OK) return hr == S_FALSE ? E_INVALIDARG : hr;
    routes_[output] = input;
    Publish();
    return S_OK;
}

STDMETHODIMP CCrossbarFilter::get_IsRoutedTo(LONG output, LONG* input)
{
    if (!input) return E_POINTER;
    AutoLock lock(m_Lock);
    if (output < 0 || output >= static_cast<LONG>(outputs_.size())) return E_INVALIDARG;
    *input = routes_[output];
    return *input == -1 ? S_FALSE : S_OK;
}

STDMETHODIMP CCrossbarFilter::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* type)
{
    if (!related || !type) return E_POINTER;
    const std::vector<Connector>& side = isInput ? inputs_ : outputs_;
    if (index < 0 || index >= static_cast<LONG>(side.size())) return E_INVALIDARG;
    *related = side[index].related;
    *type = side[index].type;
    return S_OK;
}

void CCrossbarFilter::Publish()
{
    LONG in = routes_[0];
    state_->videoInput = in >= 0 ? static_cast<int>(inputs_[in].type) : 0;
}
