// The program as a user runs it after install.bat: the installed Vireska.exe
// (VIRESKA_INSTALLED, a Windows path) started from a working folder of the
// user's, with the rig's stand-in board registered in the same prefix.
#include <gtest/gtest.h>
#include "TestPattern.h"
#include "support/ProcessDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include <string>
#include <vector>

using namespace testsupport;

namespace {

std::string InstalledExe()
{
    char path[MAX_PATH] = {};
    GetEnvironmentVariableA("VIRESKA_INSTALLED", path, MAX_PATH);
    return path;
}

// The board's tag strip read from the screen, sampled back to the frame's size.
bool ReadTag(const Screenshot& s, picture::PatternTag* tag, int w, int h)
{
    std::vector<uint8_t> uyvy(static_cast<size_t>(w) * 2 * h, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            uyvy[(static_cast<size_t>(y) * w + x) * 2 + 1] = static_cast<uint8_t>(
                s.Luma((2 * x + 1) * s.Width() / (2 * w), (2 * y + 1) * s.Height() / (2 * h)));
    return picture::ReadPatternTag(uyvy.data(), w * 2, w, h, tag);
}

TEST(InstalledProgram, FromAUserFolderShowsTheLivePictureAndKeepsItsSettingsThere)
{
    const std::string exe = InstalledExe();
    ASSERT_FALSE(exe.empty()) << "VIRESKA_INSTALLED is not set";
    ASSERT_TRUE(FileExists(exe)) << exe;
    const std::string installDir = exe.substr(0, exe.find_last_of('\\'));

    TempDir work;
    ProcessDriver vireska;
    ASSERT_TRUE(vireska.Start(exe, work.Path()));
    HWND hwnd = vireska.WaitForWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(WaitForPicture(hwnd)) << "no picture in the installed program's window";

    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 853);
    EXPECT_EQ(client.bottom, 480);
    Screenshot a = Screenshot::OfClient(hwnd);
    a.Save("installed-preview");
    Sleep(400);
    Screenshot b = Screenshot::OfClient(hwnd);
    picture::PatternTag ta, tb;
    ASSERT_TRUE(ReadTag(a, &ta, 640, 480)) << "the board's picture is not on screen";
    ASSERT_TRUE(ReadTag(b, &tb, 640, 480));
    EXPECT_EQ(ta.width, 640);
    EXPECT_EQ(ta.height, 480);
    EXPECT_GT(tb.frame, ta.frame) << "the picture does not move";

    EXPECT_EQ(vireska.Close(), 0);
    EXPECT_TRUE(FileExists(work.File("Setting.ini")))
        << "the settings were not written to the working folder";
    EXPECT_FALSE(FileExists(installDir + "\\Setting.ini")) << "the settings went to the program's folder";
    DeleteFileA(work.File("Setting.ini").c_str());
    DeleteFileA(work.File("Vireska.tmp").c_str());
}

}  // namespace
