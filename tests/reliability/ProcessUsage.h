// What a running process holds, read from outside: handles, private bytes,
// threads and GDI/USER objects, for the long-run figures. Under Wine the
// handle count comes from the system handle list and the private bytes from
// the Wine process's anonymous resident memory (/proc through drive Z:);
// Wine answers GetGuiResources with 0, so GDI/USER read 0 there.
#pragma once
#include <windows.h>
#include <string>

struct ProcessUsage {
    long handles = -1;
    double privateMb = -1;
    long threads = -1;
    long gdiObjects = -1;
    long userObjects = -1;

    // exe names the process's program, to find its Unix process under Wine.
    static ProcessUsage Of(DWORD pid, const char* exe = "Vireska.exe");
    std::string Text() const;
};
