#include "shell/WindowGeometry.h"
#include "graph/CVMR.h"
#include "settings/CMenu.h"

bool FullScreenApplied = false;
RECT RestoreRect = {};

namespace {

double SizeFactor(int size)
{
    switch (size) {
    case Cmd::SizeX2:
        return 2.0f;
    case Cmd::SizeX075:
        return 0.75f;
    case Cmd::SizeX05:
        return 0.5f;
    default:
        return 1.0f;
    }
}

void EnterFullScreen(HWND hwnd)
{
    if (FullScreenApplied) return;
    GetWindowRect(hwnd, &RestoreRect);
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    SetWindowLongA(hwnd, GWL_STYLE, FullScreenWindowStyle);
    // Full screen is always topmost, whatever the always-on-top setting says.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, desktop.right, desktop.bottom, SWP_SHOWWINDOW);
    FullScreenApplied = true;
}

void LeaveFullScreen(HWND hwnd, const CMenu& menu)
{
    SetWindowLongA(hwnd, GWL_STYLE, NormalWindowStyle);
    SetWindowPos(hwnd, menu.TopMost != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, RestoreRect.left, RestoreRect.top,
                 RestoreRect.right - RestoreRect.left, RestoreRect.bottom - RestoreRect.top, SWP_SHOWWINDOW);
    FullScreenApplied = false;
}

}  // namespace

SIZE ComputeClientSize()
{
    const CMenu& menu = *CMenu::Instance();
    RECT s = CVMR::GetSourceRect(&menu, false);
    // With linear interpolation the source rectangle is half as high; the window
    // shows it at full height.
    double h = s.bottom - s.top;
    if (menu.Deint == Cmd::DeintLinear) h *= 2;
    h = static_cast<double>(static_cast<LONG>(h * SizeFactor(menu.Size)));
    double aspect = menu.AspectRatio == Cmd::Aspect43 ? CVMR::Aspect4x3 : CVMR::Aspect16x9;
    SIZE client = {static_cast<LONG>(h * aspect), static_cast<LONG>(h)};
    return client;
}

void ResizeWindow(HWND hwnd)
{
    const CMenu& menu = *CMenu::Instance();
    if (menu.Size == Cmd::SizeFull) {
        EnterFullScreen(hwnd);
        return;
    }
    if (FullScreenApplied) LeaveFullScreen(hwnd, menu);

    SIZE client = ComputeClientSize();
    RECT outer = {0, 0, client.cx, client.cy};
    AdjustWindowRect(&outer, NormalWindowStyle, FALSE);
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE);
}
