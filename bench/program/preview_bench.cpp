// Start-up of the real program with the stand-in board: the time from process
// start to the first frame on screen, for 480i (the default) and 1080i. The CPU
// use while previewing is measured from outside by preview_cpu.sh (Wine does
// not report another process's times).
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include <cstdio>

using namespace testsupport;

namespace {

void Measure(const char* label, const char* setting)
{
    TempDir dir;
    WriteText(dir.File("Setting.ini"), setting);
    ProgramDriver vireska;
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    if (!vireska.Start(BinPath("Vireska.exe"), dir.Path())) {
        std::printf("%s: Vireska.exe could not be started\n", label);
        return;
    }
    HWND hwnd = vireska.WaitForWindow();
    if (!hwnd || !WaitForPicture(hwnd, 30000)) {
        std::printf("%s: no picture\n", label);
        return;
    }
    QueryPerformanceCounter(&t1);
    const double firstFrame = double(t1.QuadPart - t0.QuadPart) / f.QuadPart;

    std::printf("%-28s first frame on screen %6.0f ms\n", label, firstFrame * 1000);
    vireska.Close();
}

}  // namespace

int main()
{
    Measure("480i, 853 x 480 window", "");
    Measure("1080i, x0.5 window", "[Menu]\r\nResolution=4001\r\nSize=8004\r\n");
    Measure("1080i, x1 window", "[Menu]\r\nResolution=4001\r\nSize=8002\r\n");
    Measure("1080i, x1, YC expansion", "[Menu]\r\nResolution=4001\r\nSize=8002\r\nYCEx=8\r\n");
    return 0;
}
