// Owner of the smoothing filter "Tamsel Smooth".
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

class CSmooth {
public:
    explicit CSmooth(IGraphBuilder* graph);
    virtual ~CSmooth();
    void ApplyMode();

    // Bit 0: linear-interpolation fields in the upper half; bit 1: PSP window.
    static int FlagsFor(int deint, int resolution);

    ComPtr<IBaseFilter> pFilter;
    CMenu* pMenu;
};
