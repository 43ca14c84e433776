// How long the preview stands still for one still: the real program with the
// stand-in board at 480i takes ten stills (the menu's still command, posted to
// its window); each time, from the command to the first new frame on screen,
// read from the board's tag strip. A frame comes
// every 33 ms, so a preview that does not stop shows a new one within that.
// VIRESKA_STILL_BENCH_EXE names another Vireska.exe (an earlier build, to
// compare); the stand-ins are the prefix's.
#include "PictureTag.h"
#include "settings/CMenu.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

long ScreenFrame(HWND hwnd)
{
    picture::PatternTag tag;
    if (!interaction::ReadTagFromScreen(Screenshot::OfClient(hwnd), 640, 480, &tag)) return -1;
    return long(tag.frame);
}

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000 / double(f.QuadPart);
}

}  // namespace

int main()
{
    const char* other = std::getenv("VIRESKA_STILL_BENCH_EXE");
    const std::string exe = other && *other ? other : BinPath("Vireska.exe");
    TempDir dir, pics;
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nPicFmt=23000\r\nPicPath=" + pics.Path() + "\r\n");
    ProgramDriver vireska;
    if (!vireska.Start(exe, dir.Path())) {
        std::printf("%s could not be started\n", exe.c_str());
        return 1;
    }
    HWND hwnd = vireska.WaitForWindow();
    if (!hwnd || !WaitForPicture(hwnd, 30000)) {
        std::printf("no picture\n");
        return 1;
    }
    std::vector<double> still;
    for (int k = 0; k < 10; ++k) {
        Sleep(1100);  // a new second: a new file name
        long shown = -1;
        for (double until = Now() + 5000; shown < 0 && Now() < until;) shown = ScreenFrame(hwnd);
        const double start = Now();
        PostMessageA(hwnd, WM_COMMAND, Cmd::Still, 0);
        long now = shown;
        while ((now < 0 || now == shown) && Now() - start < 20000) now = ScreenFrame(hwnd);
        still.push_back(Now() - start);
    }
    vireska.Close();
    WIN32_FIND_DATAA fd;
    int saved = 0;
    HANDLE search = FindFirstFileA((pics.Path() + "\\Pic*.bmp").c_str(), &fd);
    if (search != INVALID_HANDLE_VALUE) {
        do ++saved;
        while (FindNextFileA(search, &fd));
        FindClose(search);
    }
    std::sort(still.begin(), still.end());
    std::printf(
        "%s: preview still for one still (%d of 10 saved, 480i): median %.0f ms, min %.0f ms, max %.0f ms\n",
        exe.c_str(), saved, still[still.size() / 2], still.front(), still.back());
    return 0;
}
