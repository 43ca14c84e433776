/*
 * Models the crossbar as two fixed pin lists and a table holding one input index per output. The
 * order in which the constructor adds pins sets the indices used by the IAMCrossbar methods. Route
 * has CanRoute check a pair, stores it and calls Publish, which copies the connector type of the
 * input routed to output 0 into the shared board state. Audio routes are stored and reported but
 * not published.
 */
#include "CCrossbarFilter.h"
#include "StandInIds.h"

CCrossbarFilter::CCrossbarFilter(SharedBoardState state, bool withTuner, HRESULT* phr)
    : CBaseFilter("Crossbar", nullptr, standins::CrossbarClsid), m_pBoard(std::move(state))
{
    auto add = [&](std::vector<Connector>& side, LONG type, LONG related, LPCWSTR name, PIN_DIRECTION dir) {
        // PhysicalConnectorType numbers its audio connectors from 0x1000, the same border IsAudio
        // uses.
        const GUID& major = type >= 0x1000 ? MEDIATYPE_AnalogAudio : MEDIATYPE_AnalogVideo;
        side.push_back({type, related, std::make_unique<CAnalogPin>(this, phr, name, dir, major)});
    };
    add(m_Inputs, PhysConn_Video_Composite, -1, L"Video Composite In", PINDIR_INPUT);
    add(m_Inputs, PhysConn_Video_SVideo, -1, L"Video SVideo In", PINDIR_INPUT);
    if (withTuner) {
        // The partner indices are literals: after Composite (0) and SVideo (1) the tuner's video
        // is 2 and its audio 3, so each names the other. Inserting an input before them shifts
        // both.
        add(m_Inputs, PhysConn_Video_Tuner, 3, L"Video Tuner In", PINDIR_INPUT);
        add(m_Inputs, PhysConn_Audio_Tuner, 2, L"Audio Tuner In", PINDIR_INPUT);
    }
    // Publish and VideoDecoderOut rely on the video decoder being output 0, and m_Routes needs one
    // entry per output added here.
    add(m_Outputs, PhysConn_Video_VideoDecoder, 1, L"Video Decoder Out", PINDIR_OUTPUT);
    add(m_Outputs, PhysConn_Audio_AudioDecoder, 0, L"Audio Decoder Out", PINDIR_OUTPUT);
    // Power-on routing: nothing routed, unlike every routing the program sets, so
    // a test sees what the program routed and not what the board started with.
    m_Routes = {-1, -1};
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
    return static_cast<int>(m_Inputs.size() + m_Outputs.size());
}

CBasePin* CCrossbarFilter::GetPin(int index)
{
    if (index < 0) return nullptr;
    if (index < static_cast<int>(m_Inputs.size())) return m_Inputs[index].pin.get();
    // Inputs come first, then outputs: with a tuner there are four inputs, so index 5 becomes
    // output 1.
    index -= static_cast<int>(m_Inputs.size());
    return index < static_cast<int>(m_Outputs.size()) ? m_Outputs[index].pin.get() : nullptr;
}

CBasePin* CCrossbarFilter::VideoTunerIn() const
{
    for (const Connector& c : m_Inputs)
        if (c.type == PhysConn_Video_Tuner) return c.pin.get();
    return nullptr;
}

CBasePin* CCrossbarFilter::AudioTunerIn() const
{
    for (const Connector& c : m_Inputs)
        if (c.type == PhysConn_Audio_Tuner) return c.pin.get();
    return nullptr;
}

STDMETHODIMP CCrossbarFilter::get_PinCounts(LONG* outputs, LONG* inputs)
{
    if (!outputs || !inputs) return E_POINTER;
    *outputs = static_cast<LONG>(m_Outputs.size());
    *inputs = static_cast<LONG>(m_Inputs.size());
    return S_OK;
}

STDMETHODIMP CCrossbarFilter::CanRoute(LONG output, LONG input)
{
    if (output < 0 || output >= static_cast<LONG>(m_Outputs.size())) return E_INVALIDARG;
    if (input == -1) return S_OK;  // disconnecting an output is always possible
    if (input < 0 || input >= static_cast<LONG>(m_Inputs.size())) return E_INVALIDARG;
    // Both indices are valid here, but audio and video do not mix: output 0 with input 3 gives
    // S_FALSE.
    return IsAudio(m_Inputs[input].type) == IsAudio(m_Outputs[output].type) ? S_OK : S_FALSE;
}

STDMETHODIMP CCrossbarFilter::Route(LONG output, LONG input)
{
    AutoLock lock(m_Lock);
    HRESULT hr = CanRoute(output, input);
    // S_FALSE would pass a SUCCEEDED check although nothing was routed, so it becomes an error.
    if (hr != S_OK) return hr == S_FALSE ? E_INVALIDARG : hr;
    m_Routes[output] = input;
    Publish();
    return S_OK;
}

STDMETHODIMP CCrossbarFilter::get_IsRoutedTo(LONG output, LONG* input)
{
    if (!input) return E_POINTER;
    AutoLock lock(m_Lock);
    if (output < 0 || output >= static_cast<LONG>(m_Outputs.size())) return E_INVALIDARG;
    *input = m_Routes[output];
    return *input == -1 ? S_FALSE : S_OK;
}

STDMETHODIMP CCrossbarFilter::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* type)
{
    if (!related || !type) return E_POINTER;
    // No lock is needed, since the pin lists do not change after the constructor.
    const std::vector<Connector>& side = isInput ? m_Inputs : m_Outputs;
    if (index < 0 || index >= static_cast<LONG>(side.size())) return E_INVALIDARG;
    *related = side[index].related;
    *type = side[index].type;
    return S_OK;
}

void CCrossbarFilter::Publish()
{
    LONG in = m_Routes[0];
    // 0 stands for no routed input; the connector types themselves start at 1.
    m_pBoard->videoInput = in >= 0 ? static_cast<int>(m_Inputs[in].type) : 0;
}
