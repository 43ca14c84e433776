#include "support/ProcessDriver.h"
#include "support/DialogAnswerer.h"
#include "support/WaitFor.h"
#include <vector>

namespace testsupport {

namespace {

struct FindArgs {
    DWORD pid;
    const char* cls;
    HWND found;
    int count;
};

BOOL CALLBACK FindProc(HWND hwnd, LPARAM lp)
{
    auto* a = reinterpret_cast<FindArgs*>(lp);
    char cls[64];
    if (!GetClassNameA(hwnd, cls, sizeof(cls)) || lstrcmpA(cls, a->cls) != 0) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (a->pid == 0 || pid == a->pid) {
        ++a->count;
        if (!a->found) a->found = hwnd;
    }
    return TRUE;
}

}  // namespace

ProcessDriver::~ProcessDriver()
{
    if (pi_.hProcess) {
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(pi_.hProcess, 99);
            WaitForSingleObject(pi_.hProcess, 5000);
        }
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }
}

bool ProcessDriver::Start(const std::string& exe, const std::string& workDir)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    std::vector<char> cmd(exe.begin(), exe.end());
    cmd.insert(cmd.begin(), '"');
    cmd.push_back('"');
    cmd.push_back(0);
    return CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, workDir.c_str(), &si,
                          &pi_) != 0;
}

HWND ProcessDriver::WaitForMessageBox(DWORD timeoutMs) const
{
    return testsupport::WaitForMessageBox(pi_.dwProcessId, nullptr, timeoutMs);
}

HWND FindMessageBox(DWORD pid, HWND other)
{
    struct Args {
        DWORD pid;
        HWND other, found;
    } a = {pid, other, nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* a = reinterpret_cast<Args*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            char cls[16] = {};
            if (owner != a->pid || w == a->other || !GetClassNameA(w, cls, sizeof cls) ||
                lstrcmpA(cls, "#32770") != 0 || !IsWindowVisible(w))
                return TRUE;
            a->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&a));
    return a.found;
}

HWND WaitForMessageBox(DWORD pid, HWND other, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    HWND box = nullptr;
    WaitFor([&] { return (box = FindMessageBox(pid, other)) != nullptr; }, timeoutMs);
    // Its text is there once it waits in its modal loop.
    const DWORD spent = GetTickCount() - start;
    return box && DialogIdle(box, spent < timeoutMs ? timeoutMs - spent : 1) ? box : nullptr;
}

bool ProgramRunning()
{
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "mutexVIRESKA");
    if (mutex) CloseHandle(mutex);
    return mutex || CountWindows("VIRESKA") > 0;
}

void CtrlKey(HWND hwnd, WORD key)
{
    SetForegroundWindow(hwnd);
    Sleep(100);
    INPUT in[4] = {};
    for (INPUT& i : in) i.type = INPUT_KEYBOARD;
    in[0].ki.wVk = VK_CONTROL;
    in[1].ki.wVk = key;
    in[2].ki.wVk = key;
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].ki.wVk = VK_CONTROL;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, in, sizeof(INPUT));
}

std::string MessageBoxText(HWND box)
{
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32], buf[512] = {};
        GetClassNameA(child, cls, sizeof(cls));
        GetWindowTextA(child, buf, sizeof(buf));
        if (lstrcmpiA(cls, "Static") == 0) text += buf;
    }
    return text;
}

HWND ProcessDriver::WaitForWindow(const char* className, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        FindArgs a = {pi_.dwProcessId, className, nullptr, 0};
        EnumWindows(FindProc, reinterpret_cast<LPARAM>(&a));
        // Visible means the program got past its window creation.
        if (a.found && IsWindowVisible(a.found)) {
            hwnd_ = a.found;
            return hwnd_;
        }
        if (WaitForSingleObject(pi_.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
}

long ProcessDriver::WaitForExit(DWORD timeoutMs)
{
    if (!pi_.hProcess || WaitForSingleObject(pi_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<long>(code);
}

long ProcessDriver::Close(DWORD timeoutMs)
{
    if (hwnd_) PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    return WaitForExit(timeoutMs);
}

int CountWindows(const char* className)
{
    FindArgs a = {0, className, nullptr, 0};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&a));
    return a.count;
}

}  // namespace testsupport
