#include "processing/CSmooth.h"
#include "procfilters/ProcessingControls.h"
#include "graph/FilterCreation.h"
#include "settings/CMenu.h"
#include "common/HResult.h"

CSmooth::CSmooth(IGraphBuilder* graph) : pMenu(CMenu::Instance())
{
    Ignore(CreateFilterInGraph(CLSID_Smooth, InprocContext, graph, L"Tamsel Smooth", pFilter));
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
