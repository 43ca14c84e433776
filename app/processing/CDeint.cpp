#include "processing/CDeint.h"
#include "procfilters/ProcessingControls.h"
#include "graph/FilterCreation.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "common/Trace.h"

CDeint::CDeint(IGraphBuilder* graph) : pMenu(CMenu::Instance())
{
    Ignore(CreateFilterInGraph(CLSID_Deint, InprocContext, graph, L"Tamsel Deint", pFilter));
}

CDeint::~CDeint()
{
    pFilter.Release();
}

int CDeint::ModeFor(int deint)
{
    switch (deint) {
    case Cmd::DeintCrt:
        return DeintMode_CrtLook;
    case Cmd::DeintTelecine:
        return DeintMode_InverseTelecine;
    default:
        return DeintMode_Fields;  // linear interpolation
    }
}

void CDeint::ApplyMode()
{
    ComPtr<IDeintCtrl> ctrl;
    if (FAILED(pFilter.QueryTo(ctrl))) return;
    TRACE_IF_FAILED(ctrl->SetMode(ModeFor(pMenu->Deint)));
}
