#include "recording/CVideoCmp.h"
#include "settings/CMenu.h"

// The compressor list and binding come with the recording feature.
CVideoCmp::CVideoCmp() : pMenu(CMenu::Instance()) {}

CVideoCmp::~CVideoCmp()
{
    pFilter.Release();
    pDcmp.Release();
}

void CVideoCmp::BindCompressor(HWND, IGraphBuilder*, bool) {}
