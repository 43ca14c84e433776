#include "ProcessUsage.h"
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

long ThreadsOf(DWORD pid)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 te = {};
    te.dwSize = sizeof(te);
    long n = 0;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == pid) ++n;
    CloseHandle(snap);
    return n;
}

// The system handle list (information class 16), as Windows and Wine give it.
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType, flags;
    USHORT value;
    PVOID object;
    ULONG access;
};

long HandlesOf(DWORD pid)
{
    using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    auto query =
        reinterpret_cast<Query>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation"));
    if (!query) return -1;
    std::vector<BYTE> buffer(1 << 20);
    ULONG needed = 0;
    LONG status;
    while ((status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
           LONG(0xC0000004))
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
    auto* entries = reinterpret_cast<HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
    long n = 0;
    for (ULONG i = 0; i < count; ++i)
        if (entries[i].ownerPid == pid) ++n;
    return n;
}

bool Contains(const std::string& file, const std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str().find(text) != std::string::npos;
}

// Under Wine: the Unix process of the prefix whose command line names exe.
double WineAnonymousMb(const char* exe)
{
    char prefix[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH)) return -1;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA("Z:\\proc\\*", &fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    double mb = -1;
    do {
        if (fd.cFileName[0] < '1' || fd.cFileName[0] > '9') continue;
        std::string dir = std::string("Z:\\proc\\") + fd.cFileName;
        if (!Contains(dir + "\\cmdline", exe) ||
            !Contains(dir + "\\environ", std::string("WINEPREFIX=") + prefix))
            continue;
        std::ifstream status(dir + "\\status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("RssAnon:", 0) == 0) mb = std::atof(line.c_str() + 8) / 1024.0;
    } while (mb < 0 && FindNextFileA(h, &fd));
    FindClose(h);
    return mb;
}

}  // namespace

ProcessUsage ProcessUsage::Of(DWORD pid, const char* exe)
{
    ProcessUsage u;
    u.threads = ThreadsOf(pid);
    u.handles = HandlesOf(pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process) {
        PROCESS_MEMORY_COUNTERS_EX pmc = {};
        pmc.cb = sizeof(pmc);
        if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc)) &&
            pmc.PrivateUsage)
            u.privateMb = pmc.PrivateUsage / 1048576.0;
        u.gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
        u.userObjects = GetGuiResources(process, GR_USEROBJECTS);
        CloseHandle(process);
    }
    if (u.privateMb < 0) u.privateMb = WineAnonymousMb(exe);
    return u;
}

std::string ProcessUsage::Text() const
{
    char text[160];
    std::snprintf(text, sizeof(text), "handles %ld, private %.1f MB, threads %ld, GDI %ld, USER %ld", handles,
                  privateMb, threads, gdiObjects, userObjects);
    return text;
}
