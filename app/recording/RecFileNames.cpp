#include "recording/RecFileNames.h"
#include "settings/IniPath.h"

namespace {

// "Cap" + 14 digits + ".avi"
constexpr int RecNameLength = 21;

}  // namespace

bool BuildRecPath(const char* folder, char out[MAX_PATH])
{
    out[0] = 0;
    if (lstrlenA(folder) + 1 + RecNameLength >= MAX_PATH) return false;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stem[32];
    wsprintfA(stem, "Cap%d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return FreePath(folder, stem, "avi", out, MAX_PATH);
}

bool FreePath(const char* folder, const char* stem, const char* ext, char* out, size_t size)
{
    for (int n = 1; n <= 99; ++n) {
        char name[64];
        if (n == 1)
            wsprintfA(name, "%s.%s", stem, ext);
        else
            wsprintfA(name, "%s_%d.%s", stem, n, ext);
        if (static_cast<size_t>(lstrlenA(folder)) + 1 + lstrlenA(name) >= size) break;
        wsprintfA(out, "%s\\%s", folder, name);
        // Anything there, a folder included, takes the name.
        if (GetFileAttributesA(out) != INVALID_FILE_ATTRIBUTES) continue;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    }
    out[0] = 0;
    return false;
}

namespace {

// The user's temporary folder in its ANSI form, with its closing backslash.
// A name the code page cannot hold (a user name in another script) is taken in
// its short form, which is ASCII where the volume keeps short names.
bool AnsiTempFolder(char out[MAX_PATH])
{
    WCHAR wide[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, wide);
    if (length == 0 || length >= MAX_PATH) return false;
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, out, MAX_PATH, nullptr, &lossy) && !lossy)
        return true;
    WCHAR shortName[MAX_PATH];
    const DWORD shortLength = GetShortPathNameW(wide, shortName, MAX_PATH);
    lossy = FALSE;
    return shortLength > 0 && shortLength < MAX_PATH &&
           WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortName, -1, out, MAX_PATH, nullptr, &lossy) &&
           !lossy;
}

}  // namespace

void BuildTmpPath(char out[MAX_PATH])
{
    char dir[MAX_PATH] = {};
    char joined[1024];
    // A working directory that cannot keep the settings cannot take the
    // writer's file either: the writer's open would fail at every Run and
    // leave the preview black.
    if (WorkingFolderPlace() != SettingsPlace::Kept && AnsiTempFolder(dir)) {
        wsprintfA(joined, "%sVireska.tmp", dir);
    } else {
        GetCurrentDirectoryA(MAX_PATH, dir);
        wsprintfA(joined, "%s\\Vireska.tmp", dir);
    }
    lstrcpynA(out, joined, MAX_PATH);
}

void WidePath(const char* path, WCHAR out[MAX_PATH])
{
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, out, MAX_PATH)) out[0] = 0;
}

RecFolderProblem CheckRecFolder(const char* folder)
{
    if (lstrlenA(folder) + 1 + RecNameLength >= MAX_PATH) return RecFolderProblem::TooLong;
    const DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return RecFolderProblem::Missing;
    // A read-only folder or volume shows only when something is created there:
    // a probe file of this process, gone again when its handle closes.
    char probe[MAX_PATH + 32];
    wsprintfA(probe, "%s\\Vireska-%lu.probe", folder, GetCurrentProcessId());
    HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS ? RecFolderProblem::None : RecFolderProblem::NotWritable;
    CloseHandle(file);
    return RecFolderProblem::None;
}
