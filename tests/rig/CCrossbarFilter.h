// The board's crossbar: video inputs Composite (pin 0), SVideo (1) and Tuner
// (2), the tuner's audio input (3); outputs video decoder (0) and audio decoder
// (1). Without a tuner the two tuner inputs are missing. The route of the video
// decoder output decides the input name the board's picture shows.
#pragma once
#include "BoardState.h"
#include "CAnalogPin.h"

#include <memory>
#include <vector>

class CCrossbarFilter : public CBaseFilter, public IAMCrossbar {
public:
    CCrossbarFilter(SharedBoardState state, bool withTuner, HRESULT* phr);
    ~CCrossbarFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    // IAMCrossbar. Guarded by the filter lock.
    STDMETHODIMP get_PinCounts(LONG* outputs, LONG* inputs) override;
    STDMETHODIMP CanRoute(LONG output, LONG input) override;
    STDMETHODIMP Route(LONG output, LONG input) override;
    STDMETHODIMP get_IsRoutedTo(LONG output, LONG* input) override;
    STDMETHODIMP get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* type) override;

    // Pins by role, for the board that connects them.
    CBasePin* VideoDecoderOut() const { return m_Outputs[0].pin.get(); }
    CBasePin* VideoTunerIn() const;
    CBasePin* AudioTunerIn() const;

private:
    struct Connector {
        LONG type;     // PhysicalConnectorType
        LONG related;  // the index of its audio or video partner on the same side, -1 none
        std::unique_ptr<CAnalogPin> pin;
    };

    bool IsAudio(LONG type) const { return type >= 0x1000; }
    void Publish();  // the routed video input into the board state

    SharedBoardState m_pBoard;
    std::vector<Connector> m_Inputs, m_Outputs;
    std::vector<LONG> m_Routes;  // input routed to each output, -1 none; guarded by m_Lock
};
