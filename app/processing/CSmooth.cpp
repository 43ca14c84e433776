#include "processing/CSmooth.h"
#include "procfilters/ProcessingControls.h"
#include "graph/FilterCreation.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "common/Trace.h"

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
    return (deint == Cmd::DeintLinear ? SmoothFlag_FieldsInUpperHalf : 0) |
           (resolution == Cmd::ResPsp ? SmoothFlag_PspWindow : 0);
}

void CSmooth::ApplyMode()
{
    ComPtr<ISmoothCtrl> ctrl;
    if (FAILED(pFilter.QueryTo(ctrl))) return;
    TRACE_IF_FAILED(ctrl->SetMode(FlagsFor(pMenu->Deint, pMenu->Resolution)));
}
