#include "settings/IniPath.h"

bool IniPath(const char* name, char out[MAX_PATH])
{
    out[0] = 0;
    char dir[MAX_PATH] = {};
    DWORD length = GetCurrentDirectoryA(MAX_PATH, dir);
    if (length == 0 || length >= MAX_PATH) return false;
    // wsprintfA writes at most 1024 characters; a current directory is at most
    // MAX_PATH - 1, so the join always fits here and is checked against out.
    char joined[1024];
    int joinedLength = wsprintfA(joined, "%s\\%s", dir, name);
    if (joinedLength >= MAX_PATH) return false;
    lstrcpynA(out, joined, MAX_PATH);
    return true;
}

bool SettingsFileFits()
{
    char path[MAX_PATH];
    return IniPath("Setting.ini", path);
}
