// Start-up, single instance and Setting.ini of the real program.
#include <gtest/gtest.h>
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// File order and repeats are kept, so comparing the result with MainKeys or MenuKeys fails on a
// missing, extra, doubled or reordered key. Entries with an empty key stand for the section header
// itself and are skipped.
std::vector<std::string> KeysOf(const std::vector<IniLine>& ini, const std::string& section)
{
    std::vector<std::string> keys;
    for (const auto& l : ini)
        if (l.section == section && !l.key.empty()) keys.push_back(l.key);
    return keys;
}

// Resolves the folder against the test process's own current directory, giving the absolute form
// in which the default RecPath and PicPath are expected.
std::string CurrentDirOf(const TempDir& dir)
{
    char full[MAX_PATH];
    GetFullPathNameA(dir.Path().c_str(), MAX_PATH, full, nullptr);
    return full;
}

// One whole session: start in the folder, wait for the main window, check its title, close.
// Callers assert that the result is 0 before they read Setting.ini, so they look at the file only
// after a clean run.
long RunAndClose(const TempDir& dir)
{
    ProgramDriver vireska;
    // EXPECT rather than ASSERT throughout, because gtest's ASSERT macros need a function
    // returning void.
    EXPECT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = vireska.WaitForWindow();
    EXPECT_NE(hwnd, nullptr) << "no main window";
    // Anything but 0 will do here: it makes the caller's ASSERT_EQ stop the test.
    if (!hwnd) return -1;
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof(title));
    EXPECT_STREQ(title, "Vireska");
    return vireska.Close();
}

// Both lists are compared as whole vectors, so their order is part of the expectation.
const std::vector<std::string> MainKeys = {"WndPosLeft", "WndPosTop", "Channel", "Volume"};
const std::vector<std::string> MenuKeys = {
    "CapDev",  "Input",    "Resolution", "FrameRate", "AudDev", "SampRate", "AspectRatio",
    "Size",    "Clip",     "TopMost",    "YCEx",      "Deint",  "Smooth",   "NoPreview",
    "DrpStop", "VideoCmp", "AudCmp",     "RecPath",   "PicFmt", "JpgQ",     "PicPath"};

}  // namespace

TEST(Startup, FirstStartWritesDefaultsMainBeforeMenuInOrder)
{
    TempDir dir;
    HideAllBoards(dir);
    ASSERT_EQ(RunAndClose(dir), 0);

    auto ini = ReadIni(dir.File("Setting.ini"));
    ASSERT_FALSE(ini.empty());
    std::vector<std::string> sections;
    for (const auto& l : ini)
        if (l.key.empty()) sections.push_back(l.section);
    EXPECT_EQ(sections, (std::vector<std::string>{"Main", "Menu"}));
    EXPECT_EQ(KeysOf(ini, "Main"), MainKeys);
    EXPECT_EQ(KeysOf(ini, "Menu"), MenuKeys);

    const std::string cwd = CurrentDirOf(dir);
    // WndPosLeft, WndPosTop and AudDev have no row: only their presence and place are checked, by
    // the key lists above.
    const std::pair<const char*, std::string> expected[] = {
        {"Channel", "1"},       {"Volume", "0"},       {"CapDev", "1001"},      {"Input", "2000"},
        {"Resolution", "4004"}, {"FrameRate", "3001"}, {"AspectRatio", "7000"}, {"Size", "8002"},
        {"Clip", "1"},          {"TopMost", "0"},      {"YCEx", "0"},           {"Deint", "11004"},
        {"Smooth", "0"},        {"NoPreview", "0"},    {"DrpStop", "0"},        {"VideoCmp", "19000"},
        {"AudCmp", "20000"},    {"RecPath", cwd},      {"PicFmt", "23000"},     {"JpgQ", "80"},
        {"PicPath", cwd},
    };
    for (const auto& [key, value] : expected) {
        // Any key not named here is looked up in Menu, so a further row from Main must be added to
        // this condition too.
        const char* section =
            (std::string(key) == "Channel" || std::string(key) == "Volume") ? "Main" : "Menu";
        EXPECT_EQ(IniValue(ini, section, key), value) << key;
    }
    // The sampling rate follows what the audio devices of the machine accept.
    std::string samp = IniValue(ini, "Menu", "SampRate");
    EXPECT_TRUE(samp == "6000" || samp == "6001" || samp == "6002") << samp;
}

TEST(Startup, FullScreenRunKeepsTheStoredWindowPosition)
{
    TempDir dir;
    HideAllBoards(dir);
    // No window position is stored, so the values checked under Main must come from the program
    // itself.
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nSize=8000\r\nClip=0\r\n");
    ASSERT_EQ(RunAndClose(dir), 0);
    auto ini = ReadIni(dir.File("Setting.ini"));
    // The lowest 32-bit integer, which no full-screen window's coordinates would give.
    EXPECT_EQ(IniValue(ini, "Main", "WndPosLeft"), "-2147483648");
    EXPECT_EQ(IniValue(ini, "Main", "WndPosTop"), "-2147483648");
    EXPECT_EQ(IniValue(ini, "Menu", "Size"), "8000");
}

TEST(Startup, SecondCopyActivatesTheFirstAndEndsWithZero)
{
    TempDir dir;
    HideAllBoards(dir);
    ProgramDriver first;
    ASSERT_TRUE(first.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = first.WaitForWindow();
    ASSERT_NE(hwnd, nullptr);
    // Without this, the IsIconic check below would pass even if the second copy did nothing.
    ShowWindow(hwnd, SW_MINIMIZE);

    ProgramDriver second;
    ASSERT_TRUE(second.Start(BinPath("Vireska.exe"), dir.Path()));
    // The second copy must be gone before the windows are counted.
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_EQ(CountWindows("VIRESKA"), 1);
    EXPECT_FALSE(IsIconic(hwnd)) << "the first copy was not restored";
    EXPECT_EQ(first.Close(), 0);
}

TEST(Startup, WorkingDirectoryChoosesTheIniFilesAndHandEditedValuesSurvive)
{
    TempDir other, dir;
    HideAllBoards(other);
    HideAllBoards(dir);
    // Every value is one the program keeps as it is when no device changes it.
    const std::string edited =
        "[Main]\r\nWndPosLeft=100\r\nWndPosTop=60\r\nChannel=12\r\nVolume=-500\r\n"
        "[Menu]\r\nCapDev=1003\r\nInput=2003\r\nResolution=4002\r\nFrameRate=3000\r\nAudDev=5000\r\n"
        "SampRate=6002\r\nAspectRatio=7001\r\nSize=8003\r\nClip=1\r\nTopMost=8\r\nYCEx=8\r\n"
        "Deint=11001\r\nSmooth=8\r\nNoPreview=8\r\nDrpStop=8\r\nVideoCmp=19000\r\nAudCmp=20000\r\n"
        "RecPath=C:\\rec\r\nPicFmt=23001\r\nJpgQ=50\r\nPicPath=C:\\pic\r\n";
    WriteText(dir.File("Setting.ini"), edited);
    // Channel 33 here against 12 in the other file: a mix-up of the two folders shows up in either
    // one.
    const std::string untouched = "[Main]\r\nChannel=33\r\n";
    WriteText(other.File("Setting.ini"), untouched);

    ASSERT_EQ(RunAndClose(dir), 0);
    EXPECT_EQ(ReadText(other.File("Setting.ini")), untouched);

    // Despite its name, this holds the file as the run left it.
    auto before = ReadIni(dir.File("Setting.ini"));
    std::vector<IniLine> expect;
    auto want = [&](const char* s, const char* k, const char* v) { expect.push_back({s, k, v}); };
    want("Main", "WndPosLeft", "100");
    want("Main", "WndPosTop", "60");
    want("Main", "Channel", "12");
    want("Main", "Volume", "-500");
    // Each Menu line written must occur in the edited text. The closing line break rules out
    // partial values: JpgQ=5 does not match JpgQ=50. A dropped key goes unnoticed here and is
    // caught by the MenuKeys comparison at the end.
    for (const auto& l : before)
        if (l.section == "Menu" && !l.key.empty())
            EXPECT_NE(edited.find(l.key + "=" + l.value + "\r\n"), std::string::npos)
                << l.key << " written as " << l.value;
    for (const auto& e : expect) EXPECT_EQ(IniValue(before, e.section, e.key), e.value) << e.key;
    EXPECT_EQ(KeysOf(before, "Menu"), MenuKeys);
}

namespace {

// Runs the entry inside the test process. A DLL that does not load and an entry that is not found
// both come back as failure codes, so comparing with S_OK covers them.
HRESULT CallRegistration(const char* dll, const char* entry)
{
    HMODULE module = LoadLibraryA(BinPath(dll).c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    auto fn = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module, entry));
    HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(module);
    return hr;
}

}  // namespace

TEST(Startup, MissingLumaroIsReportedAndTheWindowGoesOnWithoutVideo)
{
    ASSERT_EQ(CallRegistration("Lumaro.dll", "DllUnregisterServer"), S_OK);
    // Registered again however the test ends: the other tests need the filter.
    struct Reregister {
        // Locals are destroyed in reverse order, so this runs after the driver and the folder
        // declared below it are gone.
        ~Reregister() { EXPECT_EQ(CallRegistration("Lumaro.dll", "DllRegisterServer"), S_OK); }
    } reregister;
    TempDir dir;
    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND box = vireska.WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "no message about the missing filter";
    const std::string text = MessageBoxText(box);
    EXPECT_NE(text.find("Lumaro.dll"), std::string::npos) << text;
    EXPECT_NE(text.find("regsvr32"), std::string::npos) << text;
    // Posted, not sent, so the test does not wait inside the box's handling of it. The main window
    // is awaited only after this answer.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    HWND hwnd = vireska.WaitForWindow();
    EXPECT_NE(hwnd, nullptr);
    DWORD_PTR answer = 0;
    // WM_NULL has no effect of its own. A message sent from another process is handled only when
    // the window's thread looks for messages, so a reply within Ceiling shows that it is not
    // stuck.
    EXPECT_TRUE(SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, Ceiling, &answer))
        << "the window does not answer from its message loop";
    EXPECT_EQ(vireska.Close(), 0);
}
