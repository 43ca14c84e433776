// The board's TV tuner: channels 1 to 62, with analog video and audio outputs to
// the crossbar. The tuned channel shows in the board's picture.
#pragma once
#include "BoardState.h"
#include "CAnalogPin.h"

#include <memory>

class CTunerFilter : public CBaseFilter, public IAMTVTuner {
public:
    CTunerFilter(SharedBoardState state, HRESULT* phr);
    ~CTunerFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;
    CBasePin* VideoOut() const { return m_pVideo.get(); }
    CBasePin* AudioOut() const { return m_pAudio.get(); }

    static constexpr LONG MinChannel = 1;
    static constexpr LONG MaxChannel = 62;

    // IAMTuner. Guarded by the filter lock.
    STDMETHODIMP put_Channel(LONG channel, LONG video, LONG audio) override;
    STDMETHODIMP get_Channel(LONG* channel, LONG* video, LONG* audio) override;
    STDMETHODIMP ChannelMinMax(LONG* min, LONG* max) override;
    STDMETHODIMP put_CountryCode(LONG country) override;
    STDMETHODIMP get_CountryCode(LONG* country) override;
    STDMETHODIMP put_TuningSpace(LONG space) override;
    STDMETHODIMP get_TuningSpace(LONG* space) override;
    STDMETHODIMP Logon(HANDLE) override { return S_OK; }
    STDMETHODIMP Logout() override { return S_OK; }
    STDMETHODIMP SignalPresent(LONG* strength) override;
    STDMETHODIMP put_Mode(AMTunerModeType mode) override;
    STDMETHODIMP get_Mode(AMTunerModeType* mode) override;
    STDMETHODIMP GetAvailableModes(LONG* modes) override;
    STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }

    // IAMTVTuner
    STDMETHODIMP get_AvailableTVFormats(LONG* standards) override;
    STDMETHODIMP get_TVFormat(LONG* standard) override;
    STDMETHODIMP AutoTune(LONG channel, LONG* signal) override;
    STDMETHODIMP StoreAutoTune() override { return S_OK; }
    STDMETHODIMP get_NumInputConnections(LONG* count) override;
    STDMETHODIMP put_InputType(LONG index, TunerInputType type) override;
    STDMETHODIMP get_InputType(LONG index, TunerInputType* type) override;
    STDMETHODIMP put_ConnectInput(LONG index) override;
    STDMETHODIMP get_ConnectInput(LONG* index) override;
    STDMETHODIMP get_VideoFrequency(LONG* hz) override;
    STDMETHODIMP get_AudioFrequency(LONG* hz) override;

private:
    SharedBoardState m_pBoard;
    std::unique_ptr<CAnalogPin> m_pVideo, m_pAudio;
    LONG m_Channel = 1;  // guarded by m_Lock, mirrored into m_pBoard
    LONG m_Country = 1;
    LONG m_TuningSpace = 0;
    TunerInputType m_InputType = TunerInputCable;
};
