// The chosen video compressor of recordings.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

class CVideoCmp {
public:
    CVideoCmp();
    virtual ~CVideoCmp();
    void BindCompressor(HWND hwnd, IGraphBuilder* graph, bool showDialog);

    ComPtr<IBaseFilter> pFilter;
    ComPtr<IBaseFilter> pDcmp;
    CMenu* pMenu;
};
