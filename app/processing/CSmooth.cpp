#include "processing/CSmooth.h"
#include "procfilters/ProcessingControls.h"
#include "settings/CMenu.h"
#include "common/HResult.h"

CSmooth::CSmooth(IGraphBuilder* graph) : pMenu(CMenu::Instance())
{
    if (SUCCEEDED(CoCreateInstance(CLSID_Smooth, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                   IID_IBaseFilter, pFilter.PutVoid())))
        Ignore(graph->AddFilter(pFilter.Get(), L"Tamsel Smooth"));
}

CSmooth::~CSmooth()
{
    pFilter.Release();
}

int CSmooth::FlagsFor(int deint, int resolution)
{
    return (deint == 11000 ? 1 : 0) | (resolution == 4005 ? 2 : 0);
}

void CSmooth::ApplyMode()
{
    ComPtr<ISmoothCtrl> ctrl;
    if (FAILED(pFilter.QueryTo(IID_ISmoothCtrl, ctrl))) return;
    Ignore(ctrl->SetMode(FlagsFor(pMenu->Deint, pMenu->Resolution)));
}
