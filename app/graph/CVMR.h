// The Video Mixing Renderer 7 in windowless mode, drawing into the main window,
// and the choice of the shown part of each frame (source rectangle) and of the
// place in the window (destination rectangle).
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

class CVMR {
public:
    // Single-precision constants; their exact stored values matter for rounding
    // (1080 * Aspect16x9 must give 1920, not 1919).
    static constexpr float Aspect16x9 = 1.7777778f;  // 0x3FE38E39
    static constexpr float Aspect4x3 = 1.3333334f;   // 0x3FAAAAAB
    static constexpr float ClipFraction = 0.036f;    // 0x3D1374BC

    CVMR(HWND hwnd, IGraphBuilder* graph);
    virtual ~CVMR();

    void SetPosition(bool wide);
    void UpdateVideoPosition();

    static RECT GetSourceRect(const CMenu* menu, bool wide);
    // Destination for full screen: the picture fitted into the client area.
    static RECT FitToClient(RECT client, int aspectRatio);

    HWND hWnd;
    ComPtr<IBaseFilter> pFilter;
    ComPtr<IVMRFilterConfig> pConfig;
    ComPtr<IVMRWindowlessControl> pWindowless;
    CMenu* pMenu;
};
