// Hand-edited settings files, loaded and saved in process by the program's own
// code: nothing crashes, and every value written back reads back as itself
// (a second load and save leaves Setting.ini byte for byte as the first wrote it).
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <sstream>
#include "FuzzCount.h"
#include "IniMutator.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "support/TestFiles.h"

using testsupport::TempDir;

namespace {

const char WindowClass[] = "VireskaFuzzTest";

// Everything a load leaves behind, as comparable texts: the numbers, and the
// two paths apart (the profile functions normalise a stored string once: bytes
// that are not code page 932 come back as the default character, blanks and
// quotes around it are stripped).
struct Loaded {
    std::string numbers, paths;
};

Loaded Snapshot(const CMenu& m)
{
    std::ostringstream n, p;
    n << m.CapDev << ' ' << m.SavedInput << ' ' << m.Resolution << ' ' << m.FrameRate << ' ' << m.AudDev
      << ' ' << m.SampRate << ' ' << m.AspectRatio << ' ' << m.Size << ' ' << m.Clip << ' ' << m.TopMost
      << ' ' << m.YCEx << ' ' << m.Deint << ' ' << m.Smooth << ' ' << m.NoPreview << ' ' << m.DrpStop << ' '
      << m.VideoCmp << ' ' << m.AudCmp << ' ' << m.PicFmt << ' ' << JpgQ << ' ' << SavedWindowRect.left << ' '
      << SavedWindowRect.top << ' ' << Channel << ' ' << Volume << ' ' << DragEna << ' '
      << ChannelVolumeOperationSwitch;
    p << "[" << m.RecPath << "] [" << m.PicPath << "]";
    return {n.str(), p.str()};
}

class SettingsFuzz : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = WindowClass;
        RegisterClassA(&wc);
    }
    void SetUp() override
    {
        GetCurrentDirectoryA(MAX_PATH, savedCwd_);
        window_ = CreateWindowExA(0, WindowClass, "fuzz", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(savedCwd_);
        DestroyWindow(window_);
    }

    // Start and exit as the program does them: [Main] and the switches, the
    // record on the real popup menu, then [Menu] and [Main] written at exit.
    Loaded LoadAndSave()
    {
        LoadMainSettings();
        HMENU bar = LoadMenuA(GetModuleHandleA(nullptr), "VIRESKA_MENU");
        Loaded seen;
        {
            CMenu menu;
            menu.MainWnd = window_;
            menu.PopupMenu = GetSubMenu(bar, 0);
            menu.LoadMenuSettings();
            seen = Snapshot(menu);
        }  // the record saves [Menu] as it goes
        SaveMainSettings();
        DestroyMenu(bar);
        return seen;
    }

    HWND window_ = nullptr;

private:
    char savedCwd_[MAX_PATH] = {};
};

TEST_F(SettingsFuzz, HandEditedFilesLoadAndSaveIntoValuesThatReadBack)
{
    const int rounds = FuzzCount("VIRESKA_FUZZ_LOADS", 300);
    const int seed = FuzzCount("VIRESKA_FUZZ_SEED", 1);
    IniMutator mutator(static_cast<uint32_t>(seed));
    int unstable = 0, done = 0;
    for (int round = 0; round < rounds; ++round, ++done) {
        TempDir dir;
        ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
        for (const IniFile& f : mutator.NextSet(dir.Path()))
            testsupport::WriteText(dir.File(f.name), f.bytes);

        Loaded first = LoadAndSave();
        Loaded second = LoadAndSave();
        std::string written = testsupport::ReadText(dir.File("Setting.ini"));
        Loaded third = LoadAndSave();
        std::string rewritten = testsupport::ReadText(dir.File("Setting.ini"));
        bool same = first.numbers == second.numbers && second.numbers == third.numbers &&
                    second.paths == third.paths && written == rewritten;
        if (!same) ++unstable;
        EXPECT_EQ(first.numbers, second.numbers)
            << "seed " << seed << " round " << round << ": a number written back read as another";
        EXPECT_EQ(second.paths, third.paths)
            << "seed " << seed << " round " << round << ": a path written back read as another";
        EXPECT_EQ(written, rewritten) << "seed " << seed << " round " << round;
        SetCurrentDirectoryA("C:\\");
        if (HasFatalFailure() || unstable > 5) break;
    }
    std::printf("figure: settings loads and saves %d, crashes 0, values that did not read back %d\n", done,
                unstable);
}

}  // namespace
