#include "MenuFixture.h"
#include <objbase.h>

namespace menutest {

namespace {

const char WindowClass[] = "VireskaMenuTest";

struct DialogDriver {
    std::function<void(HWND)> act;
    bool seen = false;
};
DialogDriver* driver = nullptr;

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM out)
{
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND ShownDialog()
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    return dialog;
}

void CALLBACK DriveDialog(HWND, UINT, UINT_PTR, DWORD)
{
    if (!driver || driver->seen) return;
    if (HWND dialog = ShownDialog()) {
        driver->seen = true;
        driver->act(dialog);
    }
}

// A dialog the driver never acted on is cancelled, so a broken test cannot
// hang in the modal loop.
void CALLBACK CancelDialog(HWND, UINT, UINT_PTR, DWORD)
{
    if (HWND dialog = ShownDialog()) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

HMENU LoadBar()
{
    return LoadMenuA(GetModuleHandleA(nullptr), "VIRESKA_MENU");
}

bool Exists(HMENU m, int id)
{
    return GetMenuState(m, id, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

bool Checked(HMENU m, int id)
{
    return Exists(m, id) && (GetMenuState(m, id, MF_BYCOMMAND) & MF_CHECKED);
}

bool Grayed(HMENU m, int id)
{
    return Exists(m, id) && (GetMenuState(m, id, MF_BYCOMMAND) & MF_GRAYED);
}

bool Disabled(HMENU m, int id)
{
    UINT s = GetMenuState(m, id, MF_BYCOMMAND);
    return Exists(m, id) && (s & MF_DISABLED) && !(s & MF_GRAYED);
}

std::string Text(HMENU m, int id)
{
    char text[512] = {};
    GetMenuStringA(m, id, text, sizeof(text), MF_BYCOMMAND);
    return text;
}

std::vector<int> ItemIds(HMENU m)
{
    std::vector<int> ids;
    for (int i = 0, n = GetMenuItemCount(m); i < n; ++i)
        ids.push_back(GetSubMenu(m, i) ? -1 : static_cast<int>(GetMenuItemID(m, i)));
    return ids;
}

HMENU SubmenuWith(HMENU popup, int id)
{
    for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) {
        HMENU sub = GetSubMenu(popup, i);
        if (sub && Exists(sub, id)) return sub;
    }
    return nullptr;
}

bool WithDialog(const std::function<void()>& open, const std::function<void(HWND)>& act, DWORD timeoutMs)
{
    DialogDriver d;
    d.act = act;
    driver = &d;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDialog);
    UINT_PTR guard = SetTimer(nullptr, 0, timeoutMs, CancelDialog);
    open();
    KillTimer(nullptr, timer);
    KillTimer(nullptr, guard);
    driver = nullptr;
    return d.seen;
}

void MenuTest::SetUpTestSuite()
{
    static bool once = false;
    if (once) return;
    once = true;
    CoInitialize(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = WindowClass;
    RegisterClassA(&wc);
}

void MenuTest::SetUp()
{
    ASSERT_EQ(GetACP(), 932u) << "the menu texts are read back in code page 932";
    GetCurrentDirectoryA(MAX_PATH, savedCwd_);
    dir = std::make_unique<testsupport::TempDir>();
    ASSERT_TRUE(SetCurrentDirectoryA(dir->Path().c_str()));
    window = CreateWindowExA(0, WindowClass, "menu test", WS_OVERLAPPEDWINDOW, 50, 50, 400, 300, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
}

void MenuTest::TearDown()
{
    menu.reset();
    if (bar) DestroyMenu(bar);
    if (window) DestroyWindow(window);
    SetCurrentDirectoryA(savedCwd_);
    dir.reset();
}

void MenuTest::Start(const char* ini)
{
    menu.reset();
    if (bar) DestroyMenu(bar);
    if (ini) testsupport::WriteText(IniFile(), ini);
    menu = std::make_unique<CMenu>();
    menu->MainWnd = window;
    bar = LoadBar();
    menu->PopupMenu = GetSubMenu(bar, 0);
    ASSERT_NE(menu->PopupMenu, nullptr);
    menu->LoadMenuSettings();
}

std::vector<testsupport::IniLine> MenuTest::Finish()
{
    menu.reset();
    return testsupport::ReadIni(IniFile());
}

}  // namespace menutest
