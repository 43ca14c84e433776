#include "recording/CRepairProgress.h"
#include <commctrl.h>

namespace {

constexpr char ClassName[] = "VIRESKA_REPAIR";
constexpr int ClientWidth = 380, ClientHeight = 84;
constexpr DWORD Style = WS_POPUP | WS_CAPTION | WS_VISIBLE;

}  // namespace

bool CRepairProgress::RegisterOnce(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    if (GetClassInfoA(instance, ClassName, &wc)) return true;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_WAIT);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ClassName;
    return RegisterClassA(&wc) != 0;
}

// The repair cannot be broken off half-way: the window does not close.
LRESULT CALLBACK CRepairProgress::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CLOSE) return 0;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

CRepairProgress::CRepairProgress(HWND owner)
{
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    (void)InitCommonControlsEx(&controls);
    if (!RegisterOnce(instance)) return;

    RECT outer = {0, 0, ClientWidth, ClientHeight}, over = {};
    AdjustWindowRect(&outer, Style, FALSE);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    GetWindowRect(owner, &over);
    const int x = (over.left + over.right - width) / 2, y = (over.top + over.bottom - height) / 2;
    Wnd = CreateWindowExA(WS_EX_DLGMODALFRAME, ClassName, "録画ファイルの修復", Style, x, y, width, height,
                          owner, nullptr, instance, nullptr);
    if (!Wnd) return;
    Text = CreateWindowExA(0, "STATIC", "修復の準備をしています…", WS_CHILD | WS_VISIBLE | SS_LEFT, 12, 10,
                           ClientWidth - 24, 36, Wnd, nullptr, instance, nullptr);
    Bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 12, 54, ClientWidth - 24, 18, Wnd,
                          nullptr, instance, nullptr);
    SendMessageA(Text, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    SendMessageA(Bar, PBM_SETRANGE32, 0, 1000);
    UpdateWindow(Wnd);
}

CRepairProgress::~CRepairProgress()
{
    if (Wnd) DestroyWindow(Wnd);
}

void CRepairProgress::Show(unsigned file, unsigned files, const char* name, unsigned permille)
{
    if (!Wnd) return;
    char text[sizeof Shown];
    wsprintfA(text, "録画ファイルを修復しています（%u / %u 個目）\n%s　%u%%", file, files, name,
              permille / 10);
    if (lstrcmpA(text, Shown) != 0) {
        lstrcpynA(Shown, text, sizeof Shown);
        SetWindowTextA(Text, text);
    }
    SendMessageA(Bar, PBM_SETPOS, permille, 0);
}

bool CRepairProgress::Owns(HWND window) const
{
    return Wnd && (window == Wnd || IsChild(Wnd, window));
}
