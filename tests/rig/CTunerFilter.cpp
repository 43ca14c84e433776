#include "CTunerFilter.h"
#include "StandInIds.h"

CTunerFilter::CTunerFilter(SharedBoardState state, HRESULT* phr)
    : CBaseFilter("TV tuner", nullptr, standins::TunerClsid),
      m_pBoard(std::move(state)),
      m_pVideo(
          std::make_unique<CAnalogPin>(this, phr, L"Analog Video", PINDIR_OUTPUT, MEDIATYPE_AnalogVideo)),
      m_pAudio(std::make_unique<CAnalogPin>(this, phr, L"Analog Audio", PINDIR_OUTPUT, MEDIATYPE_AnalogAudio))
{
    m_pBoard->channel = m_Channel;
}

CTunerFilter::~CTunerFilter() = default;

STDMETHODIMP CTunerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMTVTuner) return GetInterface(static_cast<IAMTVTuner*>(this), ppv);
    if (riid == IID_IAMTuner) return GetInterface(static_cast<IAMTuner*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CTunerFilter::GetPin(int index)
{
    return index == 0 ? m_pVideo.get() : index == 1 ? m_pAudio.get() : nullptr;
}

STDMETHODIMP CTunerFilter::put_Channel(LONG channel, LONG, LONG)
{
    if (channel < MinChannel || channel > MaxChannel) return E_INVALIDARG;
    AutoLock lock(m_Lock);
    m_Channel = channel;
    m_pBoard->channel = channel;
    return S_OK;
}

STDMETHODIMP CTunerFilter::get_Channel(LONG* channel, LONG* video, LONG* audio)
{
    if (!channel || !video || !audio) return E_POINTER;
    AutoLock lock(m_Lock);
    *channel = m_Channel;
    *video = AMTUNER_SUBCHAN_DEFAULT;
    *audio = AMTUNER_SUBCHAN_DEFAULT;
    return S_OK;
}

STDMETHODIMP CTunerFilter::ChannelMinMax(LONG* min, LONG* max)
{
    if (!min || !max) return E_POINTER;
    *min = MinChannel;
    *max = MaxChannel;
    return S_OK;
}

STDMETHODIMP CTunerFilter::put_CountryCode(LONG country)
{
    if (country <= 0) return E_INVALIDARG;
    AutoLock lock(m_Lock);
    m_Country = country;
    return S_OK;
}

STDMETHODIMP CTunerFilter::get_CountryCode(LONG* country)
{
    if (!country) return E_POINTER;
    AutoLock lock(m_Lock);
    *country = m_Country;
    return S_OK;
}

STDMETHODIMP CTunerFilter::put_TuningSpace(LONG space)
{
    AutoLock lock(m_Lock);
    m_TuningSpace = space;
    return S_OK;
}

STDMETHODIMP CTunerFilter::get_TuningSpace(LONG* space)
{
    if (!space) return E_POINTER;
    AutoLock lock(m_Lock);
    *space = m_TuningSpace;
    return S_OK;
}

STDMETHODIMP CTunerFilter::SignalPresent(LONG* strength)
{
    if (!strength) return E_POINTER;
    *strength = AMTUNER_SIGNALPRESENT;
    return S_OK;
}

STDMETHODIMP CTunerFilter::put_Mode(AMTunerModeType mode)
{
    return mode == AMTUNER_MODE_TV ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CTunerFilter::get_Mode(AMTunerModeType* mode)
{
    if (!mode) return E_POINTER;
    *mode = AMTUNER_MODE_TV;
    return S_OK;
}

STDMETHODIMP CTunerFilter::GetAvailableModes(LONG* modes)
{
    if (!modes) return E_POINTER;
    *modes = AMTUNER_MODE_TV;
    return S_OK;
}

STDMETHODIMP CTunerFilter::get_AvailableTVFormats(LONG* standards)
{
    if (!standards) return E_POINTER;
    *standards = AnalogVideo_NTSC_M_J;
    return S_OK;
}

STDMETHODIMP CTunerFilter::get_TVFormat(LONG* standard)
{
    if (!standard) return E_POINTER;
    *standard = AnalogVideo_NTSC_M_J;
    return S_OK;
}

STDMETHODIMP CTunerFilter::AutoTune(LONG channel, LONG* signal)
{
    if (!signal) return E_POINTER;
    *signal = channel >= MinChannel && channel <= MaxChannel ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
    return S_OK;
}

STDMETHODIMP CTunerFilter::get_NumInputConnections(LONG* count)
{
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP CTunerFilter::put_InputType(LONG index, TunerInputType type)
{
    if (index != 0) return E_INVALIDARG;
    AutoLock lock(m_Lock);
    m_InputType = type;
    return S_OK;
}

STDMETHODIMP CTunerFilter::get_InputType(LONG index, TunerInputType* type)
{
    if (!type) return E_POINTER;
    if (index != 0) return E_INVALIDARG;
    AutoLock lock(m_Lock);
    *type = m_InputType;
    return S_OK;
}

STDMETHODIMP CTunerFilter::put_ConnectInput(LONG index)
{
    return index == 0 ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CTunerFilter::get_ConnectInput(LONG* index)
{
    if (!index) return E_POINTER;
    *index = 0;
    return S_OK;
}

STDMETHODIMP CTunerFilter::get_VideoFrequency(LONG* hz)
{
    if (!hz) return E_POINTER;
    AutoLock lock(m_Lock);
    // A made-up raster, 6 MHz apart from 91.25 MHz: only its being stable matters.
    *hz = 91250000 + (m_Channel - 1) * 6000000;
    return S_OK;
}

STDMETHODIMP CTunerFilter::get_AudioFrequency(LONG* hz)
{
    if (!hz) return E_POINTER;
    LONG video = 0;
    get_VideoFrequency(&video);
    *hz = video + 4500000;
    return S_OK;
}
