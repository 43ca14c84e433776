// The real program started on hand-edited settings files: every start shows
// its window, ends with 0 on WM_CLOSE, and leaves a Setting.ini whose values
// are the integers and paths it can read again.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <set>
#include "FuzzCount.h"
#include "IniMutator.h"
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"

using namespace testsupport;

namespace {

bool IsCanonicalInt(const std::string& text)
{
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == 0 && v >= INT32_MIN && v <= INT32_MAX && std::to_string(v) == text;
}

// Keys the program writes, and whether each holds a path.
const std::pair<const char*, bool> MenuKeys[] = {
    {"CapDev", false}, {"Input", false},     {"Resolution", false},  {"FrameRate", false},
    {"AudDev", false}, {"SampRate", false},  {"AspectRatio", false}, {"Size", false},
    {"Clip", false},   {"TopMost", false},   {"YCEx", false},        {"Deint", false},
    {"Smooth", false}, {"NoPreview", false}, {"DrpStop", false},     {"VideoCmp", false},
    {"AudCmp", false}, {"RecPath", true},    {"PicFmt", false},      {"JpgQ", false},
    {"PicPath", true}};
const char* const MainKeys[] = {"WndPosLeft", "WndPosTop", "Channel", "Volume"};

// What is wrong with the written-back file, or "".
std::string CheckWrittenBack(const std::string& file)
{
    std::vector<IniLine> lines = ReadIni(file);
    auto value = [&](const char* section, const char* key, std::string* out) {
        for (const IniLine& l : lines)
            if (l.section == section && l.key == key) {
                *out = l.value;
                return true;
            }
        return false;
    };
    std::string v;
    for (const auto& k : MenuKeys) {
        if (!value("Menu", k.first, &v)) return std::string("[Menu] ") + k.first + " missing";
        if (!k.second && !IsCanonicalInt(v)) return std::string("[Menu] ") + k.first + "=" + v;
        if (k.second && v.size() >= MAX_PATH) return std::string("[Menu] ") + k.first + " too long";
    }
    for (const char* k : MainKeys) {
        if (!value("Main", k, &v)) return std::string("[Main] ") + k + " missing";
        if (!IsCanonicalInt(v)) return std::string("[Main] ") + k + "=" + v;
    }
    return "";
}

// A failing set is kept under build/bin/reliability-failures/ for replay.
void Keep(const std::vector<IniFile>& set, int seed, int round)
{
    std::string dir = BinPath("reliability-failures");
    CreateDirectoryA(dir.c_str(), nullptr);
    dir += "\\seed" + std::to_string(seed) + "-round" + std::to_string(round);
    CreateDirectoryA(dir.c_str(), nullptr);
    for (const IniFile& f : set) WriteText(dir + "\\" + f.name, f.bytes);
}

TEST(ProgramStarts, HandEditedSettingsNeverStopTheProgram)
{
    const int rounds = FuzzCount("VIRESKA_FUZZ_STARTS", 8);
    const int seed = FuzzCount("VIRESKA_FUZZ_SEED", 1);
    IniMutator mutator(static_cast<uint32_t>(seed) * 7919u);
    int noWindow = 0, badExit = 0, badFile = 0;
    for (int round = 0; round < rounds; ++round) {
        TempDir dir;
        std::vector<IniFile> set = mutator.NextSet(dir.Path());
        for (const IniFile& f : set) WriteText(dir.File(f.name), f.bytes);
        ProgramDriver vireska;
        ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
        HWND hwnd = vireska.WaitForWindow();
        bool shown = hwnd && IsWindowVisible(hwnd);
        long code = hwnd ? vireska.Close() : -1;
        std::string fault = code == 0 ? CheckWrittenBack(dir.File("Setting.ini")) : "";
        noWindow += !shown;
        badExit += code != 0;
        badFile += !fault.empty();
        if (!shown || code != 0 || !fault.empty()) Keep(set, seed, round);
        EXPECT_TRUE(shown) << "seed " << seed << " round " << round << ": no window";
        EXPECT_EQ(code, 0) << "seed " << seed << " round " << round;
        EXPECT_EQ(fault, "") << "seed " << seed << " round " << round;
    }
    std::printf("figure: program starts %d, without a window %d, exit code not 0 %d, unreadable files %d\n",
                rounds, noWindow, badExit, badFile);
}

// Found by the fuzz: a stored top without a stored left became the show
// command of the new window, and 0 (SW_HIDE) started the program invisible.
TEST(ProgramStarts, AStoredTopWithoutAStoredLeftStillShowsTheWindow)
{
    const char* const cases[] = {"[Main]\r\nWndPosTop=0\r\n",
                                 "[Main]\r\nWndPosLeft=-2147483648\r\nWndPosTop=0\r\n",
                                 "[Main]\r\nWndPosTop=6\r\n"};  // SW_MINIMIZE
    for (const char* ini : cases) {
        TempDir dir;
        WriteText(dir.File("Setting.ini"), ini);
        ProgramDriver vireska;
        ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
        HWND hwnd = vireska.WaitForWindow("VIRESKA", 10000);
        EXPECT_TRUE(hwnd && IsWindowVisible(hwnd) && !IsIconic(hwnd)) << ini;
        if (hwnd) EXPECT_EQ(vireska.Close(), 0) << ini;
    }
}

// Replays one kept set: VIRESKA_FUZZ_REPLAY names its folder (a Windows path).
TEST(ProgramStarts, ReplayOfAKeptSet)
{
    char kept[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VIRESKA_FUZZ_REPLAY", kept, MAX_PATH)) GTEST_SKIP() << "nothing to replay";
    TempDir dir;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((std::string(kept) + "\\*.ini").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do CopyFileA((std::string(kept) + "\\" + fd.cFileName).c_str(), dir.File(fd.cFileName).c_str(), FALSE);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = vireska.WaitForWindow();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(vireska.Close(), 0);
}

}  // namespace
