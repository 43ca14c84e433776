#include "processing/CHWDeint.h"
#include "procfilters/ProcessingControls.h"
#include "graph/FilterCreation.h"
#include "settings/CMenu.h"
#include "settings/IniPath.h"
#include "common/HResult.h"

CHWDeint::CHWDeint(IGraphBuilder* graph) : pMenu(CMenu::Instance())
{
    char path[MAX_PATH];
    if (IniPath("HWDeint.ini", path) && GetPrivateProfileIntA("HWDeint", "Ena", 0, path) != 0 &&
        CreateFilterInGraph(CLSID_HWDeint, CLSCTX_INPROC_SERVER, graph, L"HWDeint", pFilter))
        return;
    // Without the filter, hardware deinterlacing cannot be chosen.
    DeleteMenu(pMenu->PopupMenu, Cmd::DeintHw, MF_BYCOMMAND);
}

CHWDeint::~CHWDeint()
{
    pFilter.Release();
}
