// The popup menu of the running program, opened by a right click on its
// window, photographed from the screen into artifacts/ for a look at the
// rendered Japanese texts.
#include <gtest/gtest.h>
#include "support/ProcessDriver.h"
#include "support/TestFiles.h"
#include <string>

using namespace testsupport;

namespace {

struct PopupSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindPopupOf(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<PopupSearch*>(param);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid && lstrcmpA(cls, "#32768") == 0 && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForPopup(DWORD pid, DWORD timeoutMs)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(100)) {
        PopupSearch search = {pid, nullptr};
        EnumWindows(FindPopupOf, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
    }
    return nullptr;
}

// Writes the screen area as a 24-bit BMP; false when nothing was drawn there
// (every byte the same).
bool SaveScreenArea(const RECT& rect, const std::string& path)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = (w * 3 + 3) & ~3u, size = stride * h;
    const std::string pixels(static_cast<const char*>(bits), size);
    BITMAPFILEHEADER fh = {0x4D42, static_cast<DWORD>(sizeof(fh) + sizeof(bi.bmiHeader) + size), 0, 0,
                           static_cast<DWORD>(sizeof(fh) + sizeof(bi.bmiHeader))};
    std::string data(reinterpret_cast<const char*>(&fh), sizeof(fh));
    data.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof(bi.bmiHeader));
    data += pixels;
    if (!path.empty()) WriteText(path, data);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return !pixels.empty() && pixels.find_first_not_of(pixels[0]) != std::string::npos;
}

std::string ArtifactPath(const char* name)
{
    char root[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VIRESKA_ROOT", root, MAX_PATH)) return {};
    std::string dir = std::string("Z:") + root + "/artifacts";
    for (char& c : dir)
        if (c == '/') c = '\\';
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir + "\\" + name;
}

}  // namespace

TEST(RunningProgram, RightClickOpensThePopupMenu)
{
    TempDir dir;
    ProcessDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = vireska.WaitForWindow();
    ASSERT_NE(hwnd, nullptr) << "no main window";

    // The button's release is what opens the menu; lParam is in client coordinates.
    const POINT click = {60, 40};
    PostMessageA(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(click.x, click.y));
    HWND popup = WaitForPopup(vireska.Pid(), 10000);
    ASSERT_NE(popup, nullptr) << "no popup menu shown";
    Sleep(500);   // let it paint

    RECT rect;
    GetWindowRect(popup, &rect);
    POINT want = click;
    ClientToScreen(hwnd, &want);
    EXPECT_EQ(rect.left, want.x);
    EXPECT_EQ(rect.top, want.y);
    EXPECT_TRUE(SaveScreenArea(rect, ArtifactPath("popup-running.bmp"))) << "the menu area is blank";

    // Closing cleanly is the start-up tests' concern; here the menu is let go.
    PostMessageA(hwnd, WM_CANCELMODE, 0, 0);
    vireska.Close();
}
