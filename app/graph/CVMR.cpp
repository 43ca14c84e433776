#include "graph/CVMR.h"
#include "graph/CFilterGraph.h"
#include "graph/CCapDev.h"
#include "graph/FilterCreation.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "common/Trace.h"
#include <uuids.h>

CVMR::CVMR(HWND hwnd, IGraphBuilder* graph) : hWnd(hwnd), pMenu(CMenu::Instance())
{
    if (!CreateFilterInGraph(CLSID_VideoMixingRenderer, InprocContext, graph, L"VMR7", pFilter)) return;
    if (SUCCEEDED(pFilter.QueryTo(pConfig))) TRACE_IF_FAILED(pConfig->SetRenderingMode(VMRMode_Windowless));
    if (SUCCEEDED(pFilter.QueryTo(pWindowless))) TRACE_IF_FAILED(pWindowless->SetVideoClippingWindow(hWnd));
}

CVMR::~CVMR()
{
    pWindowless.Release();
    pConfig.Release();
    pFilter.Release();
}

RECT CVMR::GetSourceRect(const CMenu* menu, bool wide)
{
    const double f = menu->Clip == Toggle::On ? ClipFraction : 0.0f;
    const int d = menu->Deint == Cmd::DeintLinear ? 2 : 1;
    // A resolution outside the menu's items (only from a hand-edited file) is
    // taken as the default "480i".
    int resolution = menu->Resolution;
    if (resolution < Cmd::Res1080p24 || resolution > Cmd::ResPsp) resolution = Cmd::Res480i;
    if (resolution == Cmd::ResPsp) {
        RECT psp = {120, 105 / d, 600, 375 / d};
        return psp;
    }
    int w, h;
    switch (resolution) {
    case Cmd::Res1080p24:
    case Cmd::Res1080i:
        w = 1920;
        h = 1080 / d;
        break;
    case Cmd::Res720p:
        w = 1280;
        h = 720 / d;
        break;
    default:
        w = wide ? 720 : 640;
        h = 480 / d;
        break;
    }
    RECT r;
    r.left = static_cast<LONG>(w * f + 0.5);
    r.top = static_cast<LONG>(h * f + 0.5) + (wide ? 3 : 0);
    r.right = w - r.left;
    r.bottom = h - r.top;
    return r;
}

RECT CVMR::FitToClient(RECT client, int aspectRatio)
{
    RECT dst = client;
    const float ratio = static_cast<float>(client.right) / static_cast<float>(client.bottom);
    const float target = aspectRatio == Cmd::Aspect43 ? Aspect4x3 : Aspect16x9;
    if (ratio - target > 0) {
        // The screen is wider than the picture: bars left and right.
        LONG w = static_cast<LONG>(client.bottom * static_cast<double>(target) + 0.5);
        dst.left = (client.right - w) / 2;
        dst.right = dst.left + w;
    } else {
        LONG h = static_cast<LONG>(client.right / static_cast<double>(target) + 0.5);
        dst.top = (client.bottom - h) / 2;
        dst.bottom = dst.top + h;
    }
    return dst;
}

void CVMR::SetPosition(bool wide)
{
    RECT dst;
    GetClientRect(hWnd, &dst);
    if (pMenu->Size == Cmd::SizeFull) dst = FitToClient(dst, pMenu->AspectRatio);
    RECT src = GetSourceRect(pMenu, wide);
    if (pWindowless) TRACE_IF_FAILED(pWindowless->SetVideoPosition(&src, &dst));
}

void CVMR::UpdateVideoPosition()
{
    SetPosition(TheGraph.pCapDev && TheGraph.pCapDev->NeedsDecompressor);
    InvalidateRect(hWnd, nullptr, TRUE);
}
