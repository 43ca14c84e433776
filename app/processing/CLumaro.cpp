#include "processing/CLumaro.h"
#include "filter/IYCEx.h"
#include "graph/FilterCreation.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "common/Trace.h"

CLumaro::CLumaro(IGraphBuilder* graph) : pMenu(CMenu::Instance())
{
    Ignore(CreateFilterInGraph(CLSID_Lumaro, InprocContext, graph, L"Tamsel Lumaro", pFilter));
}

CLumaro::~CLumaro()
{
    pFilter.Release();
}

void CLumaro::ApplyYCEx()
{
    ComPtr<IYCEx> ycex;
    if (FAILED(pFilter.QueryTo(ycex))) return;
    TRACE_IF_FAILED(ycex->SetYCEx(pMenu->YCEx == Toggle::On));
}
