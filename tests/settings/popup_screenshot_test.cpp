// The popup menu of the running program, opened by a right click on its
// window, photographed from the screen into artifacts/ for a look at the
// rendered Japanese texts.
#include <gtest/gtest.h>
#include "support/Await.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include <string>

using namespace testsupport;

namespace {

struct PopupSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindPopupOf(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<PopupSearch*>(param);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid && lstrcmpA(cls, "#32768") == 0 && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForPopup(DWORD pid, DWORD timeoutMs)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(100)) {
        PopupSearch search = {pid, nullptr};
        EnumWindows(FindPopupOf, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
    }
    return nullptr;
}

// Something was drawn in the picture: not one colour all over.
bool HasContent(const Screenshot& shot)
{
    if (shot.Width() <= 0 || shot.Height() <= 0) return false;
    const Rgb first = shot.At(0, 0);
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            const Rgb c = shot.At(x, y);
            if (c.r != first.r || c.g != first.g || c.b != first.b) return true;
        }
    return false;
}

}  // namespace

TEST(RunningProgram, RightClickOpensThePopupMenu)
{
    TempDir dir;
    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = vireska.WaitForWindow();
    ASSERT_NE(hwnd, nullptr) << "no main window";

    // The button's release is what opens the menu; lParam is in client coordinates.
    const POINT click = {60, 40};
    PostMessageA(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(click.x, click.y));
    HWND popup = WaitForPopup(vireska.Pid(), 10000);
    ASSERT_NE(popup, nullptr) << "no popup menu shown";

    RECT rect;
    GetWindowRect(popup, &rect);
    POINT want = click;
    ClientToScreen(hwnd, &want);
    EXPECT_EQ(rect.left, want.x);
    EXPECT_EQ(rect.top, want.y);
    EXPECT_TRUE(testsupport::Await(
        "the popup menu painted", [&] { return HasContent(Screenshot::OfScreen(rect)); },
        [] { return "the menu area blank"; }));
    Screenshot::OfScreen(rect).Save("popup-running");

    // Closing cleanly is the start-up tests' concern; here the menu is let go.
    PostMessageA(hwnd, WM_CANCELMODE, 0, 0);
    vireska.Close();
}
