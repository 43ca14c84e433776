// Owner of the deinterlace filter "Tamsel Deint" (linear interpolation, CRT-TV
// look, inverse telecine).
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

class CDeint {
public:
    explicit CDeint(IGraphBuilder* graph);
    virtual ~CDeint();
    void ApplyMode();

    // Mode passed to the filter for a deinterlace item.
    static int ModeFor(int deint);

    ComPtr<IBaseFilter> pFilter;
    CMenu* pMenu;
};
