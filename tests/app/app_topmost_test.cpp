// Always on top in the real program: at start from Setting.ini, by the menu
// command, and after full screen. A window of the test's own is brought forward
// over the program's window, the way a person clicks another program; the
// program stays above it only while it is topmost.
#include <gtest/gtest.h>
#include "app/settings/CMenu.h"
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"
#include <string>

using namespace testsupport;

namespace {

void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A plain window of another program: a square kept over the middle of the
// program's window.
class OtherWindow {
public:
    explicit OtherWindow(HWND program) : program_(program)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "VireskaTestOther";
        RegisterClassA(&wc);
        hwnd_ = CreateWindowExA(0, wc.lpszClassName, "other", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                nullptr, wc.hInstance, nullptr);
        UpdateWindow(hwnd_);
    }
    ~OtherWindow() { DestroyWindow(hwnd_); }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    // Over the middle of the program's window where it is now, brought to the
    // top of the windows that are not topmost, and activated.
    void BringForward() const
    {
        RECT r;
        GetWindowRect(program_, &r);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        SetWindowPos(hwnd_, HWND_TOP, cx - 100, cy - 100, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        PumpMessages();
    }
    // The window a click in the middle of the square reaches.
    HWND WindowClickedInTheMiddle() const
    {
        RECT r;
        GetWindowRect(hwnd_, &r);
        const HWND hit = WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return hit ? GetAncestor(hit, GA_ROOT) : nullptr;
    }

private:
    HWND program_;
    HWND hwnd_ = nullptr;
};

bool IsTopmost(HWND hwnd)
{
    return (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// Which of the two comes first in the system's z-order, from the top.
bool IsAbove(HWND upper, HWND lower)
{
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == upper) return true;
        if (w == lower) return false;
    }
    return false;
}

// The other window is brought forward; the program must stay in front of it
// exactly when it is topmost: in its style, in the system's window order, and
// for a click where the two overlap. (The screen itself is no witness under
// Wine without a window manager: the X stacking of two processes' windows
// follows the last one raised, not the topmost band.) The program may still be
// taking its own activation a moment after a size change and raise itself once
// more, so the other window is brought forward again until the order settles
// (within the suite's ceiling: with every core busy, 3 s were once too few);
// nothing brings it above a window that is really topmost.
void ExpectOnTop(HWND program, const OtherWindow& other, bool onTop)
{
    const HWND expectedHit = onTop ? program : other.Handle();
    for (DWORD start = GetTickCount(); GetTickCount() - start < Ceiling; Sleep(50)) {
        other.BringForward();
        if (IsAbove(program, other.Handle()) == onTop && other.WindowClickedInTheMiddle() == expectedHit)
            break;
    }
    EXPECT_EQ(IsTopmost(program), onTop) << "WS_EX_TOPMOST of the program's window";
    EXPECT_EQ(IsAbove(program, other.Handle()), onTop) << "z-order against the test's window";
    EXPECT_EQ(other.WindowClickedInTheMiddle(), expectedHit) << "the window a click over both reaches";
}

// The program's window answers a sent message only from its message loop, so
// once it does, every start-up step has run.
HWND StartedWindow(ProgramDriver& vireska)
{
    HWND hwnd = vireska.WaitForWindow();
    DWORD_PTR result;
    if (hwnd && !SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result)) return nullptr;
    return hwnd;
}

void Command(HWND hwnd, int id)
{
    DWORD_PTR result;
    ASSERT_TRUE(SendMessageTimeoutA(hwnd, WM_COMMAND, id, 0, SMTO_NORMAL, 10000, &result));
}

std::string StoredTopMost(const TempDir& dir)
{
    return IniValue(ReadIni(dir.File("Setting.ini")), "Menu", "TopMost");
}

}  // namespace

TEST(TopMost, StoredOnHoldsFromTheStartAndTheCommandTurnsItOffAndOn)
{
    TempDir dir;
    HideAllBoards(dir);
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nTopMost=8\r\n");
    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = StartedWindow(vireska);
    ASSERT_NE(hwnd, nullptr);
    OtherWindow other(hwnd);

    {
        SCOPED_TRACE("at start, stored on");
        ExpectOnTop(hwnd, other, true);
    }
    Command(hwnd, Cmd::TopMost);
    {
        SCOPED_TRACE("after the command, off");
        ExpectOnTop(hwnd, other, false);
    }
    Command(hwnd, Cmd::TopMost);
    {
        SCOPED_TRACE("after the command again, on");
        ExpectOnTop(hwnd, other, true);
    }
    EXPECT_EQ(vireska.Close(), 0);
    EXPECT_EQ(StoredTopMost(dir), "8");
}

// Full screen is always topmost, also when the program starts in it; the
// window it returns to follows the setting.
TEST(TopMost, LeavingFullScreenKeepsTheSetting)
{
    struct Row {
        const char* size;
        const char* topMost;
    };
    for (const Row& row : {Row{"8002", "0"}, Row{"8002", "8"}, Row{"8000", "0"}}) {
        SCOPED_TRACE(std::string("Size=") + row.size + " TopMost=" + row.topMost);
        const bool on = std::string(row.topMost) == "8";
        const bool startsFull = std::string(row.size) == "8000";
        TempDir dir;
        HideAllBoards(dir);
        WriteText(dir.File("Setting.ini"),
                  std::string("[Menu]\r\nSize=") + row.size + "\r\nTopMost=" + row.topMost + "\r\n");
        ProgramDriver vireska;
        ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
        HWND hwnd = StartedWindow(vireska);
        ASSERT_NE(hwnd, nullptr);
        OtherWindow other(hwnd);
        {
            SCOPED_TRACE("at start");
            ExpectOnTop(hwnd, other, on || startsFull);
        }
        Command(hwnd, Cmd::SizeFull);
        {
            SCOPED_TRACE("full screen");
            ExpectOnTop(hwnd, other, true);
        }
        Command(hwnd, Cmd::SizeX1);
        {
            SCOPED_TRACE("full screen left for x1");
            ExpectOnTop(hwnd, other, on);
        }
        EXPECT_EQ(vireska.Close(), 0);
        EXPECT_EQ(StoredTopMost(dir), row.topMost);
    }
}
