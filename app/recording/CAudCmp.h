// The chosen audio compressor of recordings.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

class CAudCmp {
public:
    CAudCmp();
    virtual ~CAudCmp();
    void BindCompressor(HWND hwnd, IGraphBuilder* graph);

    ComPtr<IBaseFilter> pFilter;
    CMenu* pMenu;
};
