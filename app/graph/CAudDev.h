// The audio capture devices: listed once in the audio-device submenu and added
// to the graph; on every rebuild the chosen one is probed for 44.1 and 48 kHz
// and set to the chosen sampling rate.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

class CAudDev {
public:
    explicit CAudDev(IGraphBuilder* graph);
    virtual ~CAudDev();

    void ApplySampleRate(ICaptureGraphBuilder2* builder);
    bool TrySampleRate(ICaptureGraphBuilder2* builder, DWORD rate);

    // Devices[AudDev - Cmd::AudDevNone] for the nine device items, otherwise null.
    IBaseFilter* ChosenFilter() const;

    static constexpr int MaxDevices = 9;
    ComPtr<IBaseFilter> Devices[MaxDevices + 1];  // entry 0 is never used
    CMenu* pMenu;
};
