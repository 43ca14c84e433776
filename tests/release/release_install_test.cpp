// The program as a user runs it after install.bat: the installed Vireska.exe
// (VIRESKA_INSTALLED, a Windows path) started from a working folder of the
// user's, with the rig's stand-in board registered in the same prefix.
#include <gtest/gtest.h>
#include "TestPattern.h"
#include "settings/CMenu.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <psapi.h>
#include <cwctype>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Read in UTF-16 and converted here: Wine's GetEnvironmentVariableA cuts values
// with double-byte characters short.
std::string Environment(const wchar_t* name)
{
    wchar_t wide[MAX_PATH] = {};
    char value[2 * MAX_PATH] = {};
    if (GetEnvironmentVariableW(name, wide, MAX_PATH))
        WideCharToMultiByte(CP_ACP, 0, wide, -1, value, sizeof(value), nullptr, nullptr);
    return value;
}

struct BatchRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;
};

// A batch file run by cmd with its output read through a pipe, as a program
// that starts it would; its closing pause reads the empty input.
BatchRun RunBatch(const std::string& path)
{
    BatchRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return run;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si = {sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = input;
    si.hStdOutput = write;
    si.hStdError = write;
    std::string line = "cmd.exe /c call \"" + path + "\"";
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back(0);
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &si, &pi);
    CloseHandle(write);
    CloseHandle(input);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            run.output.append(buffer, got);
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(read);
    return run;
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

// The program's process runs with the side-by-side Common Controls 6.
bool UsesCommonControls6(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return false;
    HMODULE modules[512];
    DWORD needed = 0;
    bool found = false;
    if (EnumProcessModules(process, modules, sizeof(modules), &needed)) {
        for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512; ++i) {
            wchar_t name[MAX_PATH] = {};
            GetModuleFileNameExW(process, modules[i], name, MAX_PATH);
            std::wstring path = name;
            for (wchar_t& c : path) c = towlower(c);
            if (path.find(L"\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.") !=
                    std::wstring::npos &&
                path.find(L"\\comctl32.dll") != std::wstring::npos)
                found = true;
        }
    }
    CloseHandle(process);
    return found;
}

HWND FindButton(HWND dialog, const wchar_t* text)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t caption[64] = {};
        GetWindowTextW(child, caption, 64);
        if (wcscmp(caption, text) == 0) return child;
    }
    return nullptr;
}

TEST(InstalledProgram, FromAUserFolderShowsTheLivePictureAndKeepsItsSettingsThere)
{
    const std::string exe = Environment(L"VIRESKA_INSTALLED");
    ASSERT_FALSE(exe.empty()) << "VIRESKA_INSTALLED is not set";
    ASSERT_TRUE(FileExists(exe)) << exe;
    const std::string installDir = exe.substr(0, exe.find_last_of('\\'));

    // VIRESKA_WORKDIR names a working folder of the test's choice; else a new one.
    TempDir temp;
    const std::string work =
        Environment(L"VIRESKA_WORKDIR").empty() ? temp.Path() : Environment(L"VIRESKA_WORKDIR");
    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(exe, work));
    HWND hwnd = vireska.WaitForWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(WaitForPicture(hwnd)) << "no picture in the installed program's window";

    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 853);
    EXPECT_EQ(client.bottom, 480);
    Screenshot a = Screenshot::OfClient(hwnd);
    a.Save("installed-preview");
    picture::PatternTag ta, tb;
    ASSERT_TRUE(ReadTag(a, &ta, 640, 480)) << "the board's picture is not on screen";
    // A newer frame by its tag strip.
    EXPECT_TRUE(WaitFor(
        [&] { return ReadTag(Screenshot::OfClient(hwnd), &tb, 640, 480) && tb.frame > ta.frame; }, Ceiling));
    EXPECT_EQ(ta.width, 640);
    EXPECT_EQ(ta.height, 480);
    EXPECT_GT(tb.frame, ta.frame) << "the picture does not move";

    // The JPEG quality dialog, with the controls of Common Controls 6.
    PostMessageA(hwnd, WM_COMMAND, Cmd::PicJpg, 0);
    HWND dialog = vireska.WaitForMessageBox(10000);
    ASSERT_NE(dialog, nullptr) << "no JPEG quality dialog";
    HWND medium = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] { return (medium = FindButton(dialog, L"中品質")) != nullptr && IsWindowVisible(medium); },
        5000));
    RECT shown;
    GetWindowRect(dialog, &shown);
    Screenshot::OfScreen(shown).Save("installed-jpeg-quality-dialog");
    EXPECT_TRUE(UsesCommonControls6(vireska.Pid())) << "the program does not run with Common Controls 6";
    SendMessageA(medium, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, testsupport::Ceiling));

    // Unregistered now, the graph's next rebuild would find no filter.
    const BatchRun uninstall = RunBatch(installDir + "\\uninstall.bat");
    EXPECT_EQ(uninstall.exitCode, 1u) << uninstall.output;
    EXPECT_NE(uninstall.output.find("[FAILED] Vireska.exe is in use. Quit Vireska"), std::string::npos)
        << uninstall.output;
    EXPECT_EQ(uninstall.output.find("[OK]"), std::string::npos) << uninstall.output;
    EXPECT_EQ(vireska.Close(), 0);

    EXPECT_TRUE(FileExists(work + "\\Setting.ini")) << "the settings were not written to the working folder";
    EXPECT_FALSE(FileExists(installDir + "\\Setting.ini")) << "the settings went to the program's folder";
}

}  // namespace
