#include "processing/CDeint.h"
#include "procfilters/ProcessingControls.h"
#include "graph/FilterCreation.h"
#include "settings/CMenu.h"
#include "common/HResult.h"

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
    case 11001: return 1;   // CRT-TV look
    case 11002: return 2;   // inverse telecine
    default: return 0;      // linear interpolation
    }
}

void CDeint::ApplyMode()
{
    ComPtr<IDeintCtrl> ctrl;
    if (FAILED(pFilter.QueryTo(IID_IDeintCtrl, ctrl))) return;
    Ignore(ctrl->SetMode(ModeFor(pMenu->Deint)));
}
