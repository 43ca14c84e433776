// The video capture devices: listed once in the capture-device submenu and added
// to the graph; on every rebuild the chosen one is prepared (crossbar and input
// routing, tuner, pin formats for the chosen resolution and frame rate).
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

class CCapDev {
public:
    explicit CCapDev(IGraphBuilder* graph);
    virtual ~CCapDev();

    void PrepareDevice(ICaptureGraphBuilder2* builder);
    void RouteInput();

    // Devices[CapDev - Cmd::CapDevNone] for the nine device items, otherwise null.
    IBaseFilter* ChosenFilter() const;
    // The Devices index of a filter (any of its interfaces), or 0.
    int IndexOf(IUnknown* filter) const;
    // A device that was unplugged and is back: its old filter (and the filters
    // it added upstream, crossbar and tuner) leaves the graph, and a new one
    // made from its moniker takes its place. False when that cannot be made.
    bool Recreate(int index, IGraphBuilder* graph);

    // Requested format of a resolution and frame-rate item (a resolution outside
    // the menu's items counts as the default 480i).
    struct Target {
        LONG width;
        LONG height;
        REFERENCE_TIME duration;
    };
    static Target TargetFormat(int resolution, int frameRate);

    static constexpr int MaxDevices = 9;
    static constexpr int NoPin = -1;  // a connector type the crossbar lacks

    ComPtr<IBaseFilter> Devices[MaxDevices + 1];  // entry 0 is never used
    ComPtr<IMoniker> Monikers[MaxDevices + 1];    // the same entries' monikers
    ComPtr<IAMCrossbar> pCrossbar;
    ComPtr<IAMTVTuner> pTuner;
    CMenu* pMenu;
    int AudioTunerPin = NoPin;
    int AudioDecoderPin = NoPin;
    int ConnectorPin[14];
    bool NeedsDecompressor = false;

private:
    void FindCrossbar(ICaptureGraphBuilder2* builder);
    void ScanCrossbarPins(bool inputs);
    void ApplyFormat(ICaptureGraphBuilder2* builder, const GUID& category);
    void ResetConnectorPins();
};
