#include "processing/CLumaro.h"
#include "filter/IYCEx.h"
#include "settings/CMenu.h"
#include "common/HResult.h"

CLumaro::CLumaro(IGraphBuilder* graph) : pMenu(CMenu::Instance())
{
    if (SUCCEEDED(CoCreateInstance(CLSID_Lumaro, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                   IID_IBaseFilter, pFilter.PutVoid())))
        Ignore(graph->AddFilter(pFilter.Get(), L"Tamsel Lumaro"));
}

CLumaro::~CLumaro()
{
    pFilter.Release();
}

void CLumaro::ApplyYCEx()
{
    ComPtr<IYCEx> ycex;
    if (FAILED(pFilter.QueryTo(IID_IYCEx, ycex))) return;
    Ignore(ycex->SetYCEx(pMenu->YCEx == 8));
}
