#include "recording/CAudCmp.h"
#include "settings/CMenu.h"

// The compressor list and binding come with the recording feature.
CAudCmp::CAudCmp() : pMenu(CMenu::Instance()) {}

CAudCmp::~CAudCmp()
{
    pFilter.Release();
}

void CAudCmp::BindCompressor(HWND, IGraphBuilder*) {}
