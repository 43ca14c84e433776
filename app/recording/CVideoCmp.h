// The chosen video compressor of recordings: the menu group "映像圧縮" filled at
// start, the compressor bound into the graph, and its configuration dialog.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

// Video compressor items inserted so far into the group.
extern int VideoCmpCount;

class CVideoCmp {
public:
    CVideoCmp();
    virtual ~CVideoCmp();
    // Binds a fresh instance of the compressor VideoCmp names (nothing for the
    // uncompressed choice); with showDialog its configuration dialog follows.
    void BindCompressor(HWND hwnd, IGraphBuilder* graph, bool showDialog);

    ComPtr<IBaseFilter> pFilter;  // in the graph as "VideoCmp"
    ComPtr<IBaseFilter> pDcmp;    // in the graph as "VideoCmp's AviDcmp", never connected here
    CMenu* pMenu;

private:
    void ShowConfigDialog(HWND hwnd);
};
