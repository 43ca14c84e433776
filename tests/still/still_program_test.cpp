// The real Vireska.exe with the stand-in board: Ctrl+P saves the shown frame
// into PicPath, named by the local time, and the preview comes back.
#include "StillFiles.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <gtest/gtest.h>

using namespace testsupport;
using namespace stilltest;

namespace {

std::string NameAt(const SYSTEMTIME& t, const char* ext)
{
    char name[64];
    wsprintfA(name, "Pic%d%02d%02d%02d%02d%02d.%s", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
              ext);
    return name;
}

}  // namespace

TEST(StillProgram, CtrlPSavesTheShownFrameAndThePreviewComesBack)
{
    WaitFor([] { return CountWindows("VIRESKA") == 0; }, 10000);
    TempDir dir, pics;
    WriteText(dir.File("Setting.ini"),
              "[Menu]\r\nResolution=4002\r\nAspectRatio=7001\r\nPicFmt=23000\r\nSize=8002\r\n"
              "PicPath=" +
                  pics.Path() + "\r\n");
    ProgramDriver app;
    ASSERT_TRUE(app.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = app.WaitForWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(WaitForPicture(hwnd));
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    CtrlKey(hwnd, 'P');
    ASSERT_TRUE(WaitFor([&] { return PicFiles(pics.Path()).size() == 1; }, testsupport::Ceiling))
        << "no still saved";
    // The command runs inside the key's message: once the window answers
    // again, the file is complete.
    DWORD_PTR result = 0;
    SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    GetLocalTime(&after);
    const std::string name = PicFiles(pics.Path())[0];
    EXPECT_GE(name, NameAt(before, "bmp"));
    EXPECT_LE(name, NameAt(after, "bmp"));
    const Bmp bmp = ReadBmp(pics.File(name));
    ASSERT_TRUE(bmp.ok);
    EXPECT_EQ(bmp.width, 960);
    EXPECT_EQ(bmp.height, 720);
    // The top of the board's picture (colour bars) is at the top of the file:
    // the last bar is blue.
    const uint8_t* blue = bmp.Px(960 * 13 / 14, 719 - 10);
    EXPECT_GT(blue[0], 140);
    EXPECT_LT(blue[1], 70);
    EXPECT_LT(blue[2], 70);
    // The preview runs again: the board's moving picture changes on screen.
    ASSERT_TRUE(WaitForPicture(hwnd));
    const Screenshot first = Screenshot::OfClient(hwnd);
    EXPECT_TRUE(WaitFor(
        [&] {
            const Screenshot now = Screenshot::OfClient(hwnd);
            for (int y = 0; y < now.Height() && y < first.Height(); y += 3)
                for (int x = 0; x < now.Width() && x < first.Width(); x += 3)
                    if (now.Luma(x, y) != first.Luma(x, y)) return true;
            return false;
        },
        5000))
        << "the preview stands still";
    EXPECT_EQ(app.Close(), 0);
}
