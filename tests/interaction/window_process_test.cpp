// The real Vireska.exe driven from outside, as a user and the system would:
// messages to its window, keys typed with Ctrl held, the window rectangle and
// title read back, Setting.ini read after it ends.
#include <gtest/gtest.h>
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// The tests hide every board: the window's own behaviour starts fastest without a graph.

std::string ValueOf(const std::string& iniPath, const std::string& section, const std::string& key)
{
    return IniValue(ReadIni(iniPath), section, key);
}

std::wstring Title(HWND hwnd)
{
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return text;
}

RECT WindowRect(HWND hwnd)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    return r;
}

SIZE ClientSize(HWND hwnd)
{
    RECT r = {};
    GetClientRect(hwnd, &r);
    return {r.right, r.bottom};
}

LRESULT Wheel(HWND hwnd, int delta, WORD keys = 0)
{
    return SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))),
                        0);
}

const std::wstring Space = L"\u3000";

// The window is visible before the program has sized it, built its graph and
// set the title: wait until it answers messages and its rectangle and title
// have stayed the same for a while.
HWND StartAndWait(ProgramDriver& app, const TempDir& dir)
{
    // The copy of the previous test must be gone, its single-instance mutex too.
    WaitFor([] { return !ProgramRunning(); }, 10000);
    if (!app.Start(BinPath("Vireska.exe"), dir.Path())) return nullptr;
    HWND hwnd = app.WaitForWindow();
    if (!hwnd) return nullptr;
    RECT last = {};
    std::wstring lastTitle;
    int stable = 0;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 15000 && stable < 6;) {
        DWORD_PTR result;
        SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        RECT now = WindowRect(hwnd);
        std::wstring title = Title(hwnd);
        stable = (EqualRect(&now, &last) && title == lastTitle) ? stable + 1 : 0;
        last = now;
        lastTitle = title;
        Sleep(50);
    }
    return hwnd;
}

}  // namespace

TEST(Window, DragFollowsTheMouseOnlyWhenDragDisablerAllows)
{
    struct Row {
        const char* file;
        bool drags;
    };
    const Row rows[] = {{nullptr, true}, {"1", true}, {"0", false}, {"2", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file ? r.file : "no DragDisabler.ini");
        TempDir dir;
        HideAllBoards(dir);
        WriteText(dir.File("Setting.ini"), "[Main]\r\nWndPosLeft=200\r\nWndPosTop=150\r\n");
        if (r.file)
            WriteText(dir.File("DragDisabler.ini"), std::string("[DragEna]\r\nEna=") + r.file + "\r\n");
        ProgramDriver app;
        HWND hwnd = StartAndWait(app, dir);
        ASSERT_TRUE(hwnd);
        const RECT before = WindowRect(hwnd);
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 35));
        const RECT moved = WindowRect(hwnd);
        SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(50, 35));
        SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(90, 90));  // released: no more moving
        const RECT after = WindowRect(hwnd);
        const int dx = r.drags ? 30 : 0, dy = r.drags ? 15 : 0;
        EXPECT_EQ(moved.left - before.left, dx);
        EXPECT_EQ(moved.top - before.top, dy);
        EXPECT_EQ(after.left, moved.left);
        EXPECT_EQ(after.top, moved.top);
        EXPECT_EQ(moved.right - moved.left, before.right - before.left);
        ASSERT_EQ(app.Close(), 0);
        EXPECT_EQ(ValueOf(dir.File("Setting.ini"), "Main", "WndPosLeft"), std::to_string(after.left));
        EXPECT_EQ(ValueOf(dir.File("Setting.ini"), "Main", "WndPosTop"), std::to_string(after.top));
    }
}

TEST(Window, SwitchFileSwapsTheWheelRoles)
{
    struct Row {
        const char* file;
        bool swapped;
    };
    const Row rows[] = {{nullptr, false}, {"1", true}, {"2", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file ? r.file : "no ChannelVolumeOperationSwitch.ini");
        TempDir dir;
        WriteText(dir.File("Setting.ini"), "[Main]\r\nChannel=10\r\nVolume=-1000\r\n");
        if (r.file)
            WriteText(dir.File("ChannelVolumeOperationSwitch.ini"),
                      std::string("[ChannelVolumeOperationSwitch]\r\nEna=") + r.file + "\r\n");
        ProgramDriver app;
        HWND hwnd = StartAndWait(app, dir);
        ASSERT_TRUE(hwnd);
        EXPECT_EQ(Title(hwnd), L"Vireska" + Space + L"10ch");
        Wheel(hwnd, r.swapped ? 240 : 120);  // plain: volume when swapped
        Wheel(hwnd, -120, MK_CONTROL);       // Ctrl: channel when swapped
        const int channel = r.swapped ? 9 : 11, volume = r.swapped ? -800 : -1100;
        EXPECT_EQ(Title(hwnd), L"Vireska" + Space + std::to_wstring(channel) + L"ch");
        ASSERT_EQ(app.Close(), 0);
        EXPECT_EQ(ValueOf(dir.File("Setting.ini"), "Main", "Channel"), std::to_string(channel));
        EXPECT_EQ(ValueOf(dir.File("Setting.ini"), "Main", "Volume"), std::to_string(volume));
    }
}

TEST(Window, DoubleClickGoesFullScreenAndBackToTheSizeBefore)
{
    TempDir dir;
    HideAllBoards(dir);
    WriteText(dir.File("Setting.ini"), "[Main]\r\nWndPosLeft=120\r\nWndPosTop=80\r\n[Menu]\r\nSize=8004\r\n");
    ProgramDriver app;
    HWND hwnd = StartAndWait(app, dir);
    ASSERT_TRUE(hwnd);
    const SIZE half = ClientSize(hwnd);
    EXPECT_EQ(half.cx, 426);  // 480i, 16:9, x0.5
    EXPECT_EQ(half.cy, 240);
    const RECT before = WindowRect(hwnd);

    SendMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    const RECT full = WindowRect(hwnd);
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.top, 0);
    EXPECT_EQ(full.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(full.bottom, GetSystemMetrics(SM_CYSCREEN));
    // Full screen is not dragged.
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 60));
    SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(60, 60));
    EXPECT_EQ(WindowRect(hwnd).left, 0);

    SendMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(ClientSize(hwnd).cx, half.cx);
    EXPECT_EQ(ClientSize(hwnd).cy, half.cy);
    EXPECT_EQ(WindowRect(hwnd).left, before.left);
    EXPECT_EQ(WindowRect(hwnd).top, before.top);
    ASSERT_EQ(app.Close(), 0);
    EXPECT_EQ(ValueOf(dir.File("Setting.ini"), "Menu", "Size"), "8004");
    EXPECT_EQ(ValueOf(dir.File("Setting.ini"), "Main", "WndPosLeft"), std::to_string(before.left));
}

TEST(Window, StartedFullScreenTheFirstDoubleClickGivesX1)
{
    TempDir dir;
    HideAllBoards(dir);
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nSize=8000\r\n");
    ProgramDriver app;
    HWND hwnd = StartAndWait(app, dir);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(ClientSize(hwnd).cx, GetSystemMetrics(SM_CXSCREEN));
    SendMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(ClientSize(hwnd).cx, 853);
    EXPECT_EQ(ClientSize(hwnd).cy, 480);
    ASSERT_EQ(app.Close(), 0);
    EXPECT_EQ(ValueOf(dir.File("Setting.ini"), "Menu", "Size"), "8002");
}

TEST(Window, ShortcutsRecordingTitleAndEscapeWithItsQuestion)
{
    TempDir dir;
    WriteText(dir.File("Setting.ini"), "[Main]\r\nChannel=7\r\n");
    ProgramDriver app;
    HWND hwnd = StartAndWait(app, dir);
    ASSERT_TRUE(hwnd);
    const std::wstring idle = L"Vireska" + Space + L"7ch", recording = idle + Space + L"録画中";
    EXPECT_EQ(Title(hwnd), idle);
    // A bare WM_KEYDOWN of 'R' does not look like Ctrl+R.
    SendMessageA(hwnd, WM_KEYDOWN, 'R', 0);
    EXPECT_EQ(Title(hwnd), idle);
    CtrlKey(hwnd, 'S');  // Ctrl+S only stops
    Sleep(300);          // the span a recording it wrongly started would show in
    EXPECT_EQ(Title(hwnd), idle);
    CtrlKey(hwnd, 'R');
    EXPECT_TRUE(WaitFor([&] { return Title(hwnd) == recording; }, testsupport::Ceiling))
        << "Ctrl+R did not start recording";
    Wheel(hwnd, 120);
    EXPECT_EQ(Title(hwnd), recording) << "the channel stays while recording";

    // Esc while recording asks; No keeps the window and the recording.
    PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindMessageBox(app.Pid())) != nullptr; }, testsupport::Ceiling))
        << "no question";
    PostMessageA(box, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(WaitFor([&] { return FindMessageBox(app.Pid()) == nullptr; }, testsupport::Ceiling));
    EXPECT_EQ(app.WaitForExit(500), -1) << "closed despite No";
    EXPECT_EQ(Title(hwnd), recording);

    CtrlKey(hwnd, 'S');
    EXPECT_TRUE(WaitFor([&] { return Title(hwnd) == idle; }, testsupport::Ceiling))
        << "Ctrl+S did not stop recording";
    // Not recording: Esc closes at once.
    PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(app.WaitForExit(10000), 0);
    EXPECT_EQ(ValueOf(dir.File("Setting.ini"), "Main", "Channel"), "7");
}
