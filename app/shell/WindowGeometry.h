// The main window's shape: a borderless topmost window over the whole screen for
// full screen, otherwise a captioned window whose client area has the picture's
// aspect ratio and a height from the shown part of the frame and the size factor.
#pragma once
#include <windows.h>

// Window styles of the two shapes.
constexpr LONG NormalWindowStyle = 0x10CA0000;  // WS_VISIBLE|WS_CAPTION|WS_SYSMENU|WS_MINIMIZEBOX
constexpr LONG FullScreenWindowStyle = static_cast<LONG>(0x90000000);  // WS_POPUP|WS_VISIBLE

extern bool FullScreenApplied;  // the full-screen style is in force
extern RECT RestoreRect;        // outer rectangle taken when full screen was entered

void ResizeWindow(HWND hwnd);

// The client size ResizeWindow gives for the current settings (not for full screen).
SIZE ComputeClientSize();
