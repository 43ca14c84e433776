// The chosen audio compressor of recordings: the menu group "音声圧縮" filled at
// start and the compressor bound into the graph.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

// Audio compressor items inserted so far into the group.
extern int AudCmpCount;

class CAudCmp {
public:
    CAudCmp();
    virtual ~CAudCmp();
    // Binds a fresh instance of the compressor AudCmp names (nothing for the
    // uncompressed choice).
    void BindCompressor(HWND hwnd, IGraphBuilder* graph);

    ComPtr<IBaseFilter> pFilter;  // in the graph as "AudCmp"
    CMenu* pMenu;
};
