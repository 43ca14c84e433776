// Working directories of 200 to 258 characters with double-byte code page 932
// characters: the program starts, shows its window, ends with 0, and what it
// wrote is what the next start reads (the settings survive a restart).
#include <gtest/gtest.h>
#include <windows.h>
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include "settings/CMenu.h"
#include <vector>

using namespace testsupport;

namespace {

// A folder under base whose full path is length bytes long, made of "録画"
// (two double-byte characters) and single-byte padding.
std::string LongFolder(const std::string& base, size_t length)
{
    std::string path = base;
    while (path.size() + 1 < length) {
        size_t room = length - path.size() - 1;  // the separator
        std::string part;
        while (part.size() + 4 <= std::min<size_t>(room, 60)) part += "\x98\x5e\x89\xe6";
        while (part.size() < std::min<size_t>(room, 60)) part += 'x';
        path += "\\" + part;
        if (!CreateDirectoryA(path.c_str(), nullptr))
            ADD_FAILURE() << "cannot make a folder of " << path.size() << " characters, error "
                          << GetLastError();
    }
    return path;
}

void RemoveTree(const std::string& base, const std::string& leaf)
{
    for (std::string p = leaf; p.size() > base.size(); p = p.substr(0, p.rfind('\\'))) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((p + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((p + "\\" + fd.cFileName).c_str());
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(p.c_str());
    }
}

SIZE ClientSize(HWND hwnd)
{
    RECT rc = {};
    GetClientRect(hwnd, &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

// The window shows before the program sizes it from the settings; its start-up
// sizes it before it builds the graph, so a picture in the window means the
// size is set (a command that changes it does so before it answers).
SIZE SettledClientSize(HWND hwnd)
{
    EXPECT_TRUE(WaitForPicture(hwnd)) << "no picture in the window";
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
    return ClientSize(hwnd);
}

// Files directly in a folder.
std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

// One run in dir: the message about the settings (when one is expected) is
// answered, 4:3 chosen when asked, and the settled client size returned.
SIZE RunOnce(const std::string& dir, bool expectMessage, bool choose43, size_t length)
{
    ProgramDriver vireska;
    EXPECT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir)) << length << ": error " << GetLastError();
    HWND box = vireska.WaitForMessageBox(expectMessage ? 15000 : 0);
    EXPECT_EQ(box != nullptr, expectMessage) << length;
    if (box) {
        EXPECT_NE(MessageBoxText(box).find("Setting.ini"), std::string::npos) << MessageBoxText(box);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    HWND hwnd = vireska.WaitForWindow();
    EXPECT_NE(hwnd, nullptr) << length;
    if (!hwnd) return {};
    SettledClientSize(hwnd);
    if (choose43) SendMessageA(hwnd, WM_COMMAND, Cmd::Aspect43, 0);  // 4:3: a narrower window
    SIZE size = SettledClientSize(hwnd);
    EXPECT_EQ(vireska.Close(), 0) << length;
    return size;
}

// Up to 247 characters "<folder>\Setting.ini" fits the ANSI profile functions
// and the choice survives a restart; beyond, the program says once that it
// cannot keep its settings, runs on the defaults, and writes no file under a
// cut name.
TEST(LongPaths, LongWorkingDirectoriesKeepTheSettingsOrSayTheyCannot)
{
    ASSERT_EQ(GetACP(), 932u);
    TempDir base;
    for (size_t length : {200u, 240u, 247u, 248u, 250u, 258u}) {
        std::string dir = LongFolder(base.Path(), length);
        DWORD attributes = GetFileAttributesA(dir.c_str());
        ASSERT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            << length;
        const bool fits = length + sizeof("\\Setting.ini") - 1 < MAX_PATH;
        SIZE first = RunOnce(dir, !fits, true, length);
        SIZE second = RunOnce(dir, !fits, false, length);
        EXPECT_EQ(first.cx, 640) << length;
        EXPECT_EQ(second.cx, fits ? 640 : 853)
            << length
            << (fits ? ": the aspect ratio did not survive the restart" : ": not the default aspect ratio");
        std::vector<std::string> files = FilesIn(dir);
        if (fits)
            EXPECT_EQ(files, std::vector<std::string>{"Setting.ini"}) << length;
        else
            EXPECT_TRUE(files.empty()) << length << ": " << files[0];
        EXPECT_TRUE(FilesIn(dir.substr(0, dir.rfind('\\'))).empty()) << length;
        RemoveTree(base.Path(), dir);
    }
}

}  // namespace
