#include "settings/IniPath.h"

void IniPath(const char* name, char out[MAX_PATH])
{
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, dir);
    // wsprintfA writes at most 1024 characters; a current directory is at most
    // MAX_PATH - 1, so cut the join to the buffer explicitly.
    char joined[1024];
    wsprintfA(joined, "%s\\%s", dir, name);
    lstrcpynA(out, joined, MAX_PATH);
}
