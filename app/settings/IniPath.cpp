#include "settings/IniPath.h"
#include <cwchar>

namespace {

// The ANSI form of the current directory converts back to the folder that its
// wide form names.
bool NamesCurrentDirectory(const char* dir)
{
    WCHAR wide[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, wide);
    if (length == 0 || length >= MAX_PATH) return false;
    WCHAR back[MAX_PATH] = {};
    if (!MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, dir, -1, back, MAX_PATH)) return false;
    return std::wcscmp(back, wide) == 0;
}

// The current directory in its ANSI form, as the profile functions get it;
// false when it does not fit MAX_PATH or does not name the folder.
bool AnsiCurrentDirectory(char dir[MAX_PATH])
{
    dir[0] = 0;
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, dir);
    return length > 0 && length < MAX_PATH && NamesCurrentDirectory(dir);
}

// Setting.ini can be written: an existing one opened for writing (nothing is
// written), or, when there is none yet, one created and gone again at once.
bool SettingsFileWritable(const char* path)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        file = CreateFileA(path, GENERIC_WRITE, share, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

SettingsPlace ProbeSettingsPlace()
{
    char dir[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, dir);
    if (length > 0 && length < MAX_PATH && !NamesCurrentDirectory(dir)) return SettingsPlace::NotAnsi;
    char path[MAX_PATH];
    if (!IniPath("Setting.ini", path)) return SettingsPlace::TooLong;
    if (!SettingsFileWritable(path)) return SettingsPlace::NotWritable;
    return SettingsPlace::Kept;
}

}  // namespace

bool IniPath(const char* name, char out[MAX_PATH])
{
    out[0] = 0;
    char dir[MAX_PATH];
    if (!AnsiCurrentDirectory(dir)) return false;
    // wsprintfA writes at most 1024 characters; a current directory is at most
    // MAX_PATH - 1, so the join always fits here and is checked against out.
    char joined[1024];
    int joinedLength = wsprintfA(joined, "%s\\%s", dir, name);
    if (joinedLength >= MAX_PATH) return false;
    lstrcpynA(out, joined, MAX_PATH);
    return true;
}

SettingsPlace WorkingFolderPlace()
{
    static const SettingsPlace place = ProbeSettingsPlace();
    return place;
}
