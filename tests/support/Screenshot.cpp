#include "support/Screenshot.h"
#include "common/VideoFormat.h"
#include "support/TestFiles.h"
#include <fstream>

namespace testsupport {

Screenshot Screenshot::OfClient(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    POINT tl = {0, 0};
    ClientToScreen(hwnd, &tl);
    RECT screen = {tl.x, tl.y, tl.x + rc.right, tl.y + rc.bottom};
    return OfScreen(screen);
}

Screenshot Screenshot::OfScreen(RECT r)
{
    Screenshot s;
    s.w_ = r.right - r.left;
    s.h_ = r.bottom - r.top;
    if (s.w_ <= 0 || s.h_ <= 0) return s;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = s.w_;
    bi.bmiHeader.biHeight = -s.h_;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    // Only the part on the screen: a source rectangle past the screen's edge
    // makes the whole copy fail on some systems. The rest stays black.
    RECT onScreen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT part;
    if (IntersectRect(&part, &onScreen, &r))
        BitBlt(mem, part.left - r.left, part.top - r.top, part.right - part.left, part.bottom - part.top,
               screen, part.left, part.top, SRCCOPY);
    GdiFlush();
    const int stride = static_cast<int>(video::DibRowBytes(s.w_, 24));
    s.bgr_.resize(static_cast<size_t>(s.w_) * s.h_ * 3);
    for (int y = 0; y < s.h_; ++y)
        memcpy(&s.bgr_[static_cast<size_t>(y) * s.w_ * 3],
               static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * stride, static_cast<size_t>(s.w_) * 3);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return s;
}

Rgb Screenshot::At(int x, int y) const
{
    const uint8_t* p = &bgr_[(static_cast<size_t>(y) * w_ + x) * 3];
    return {p[2], p[1], p[0]};
}

int Screenshot::Luma(int x, int y) const
{
    Rgb c = At(x, y);
    return (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
}

double Screenshot::MeanLuma(int x0, int y0, int x1, int y1) const
{
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > w_) x1 = w_;
    if (y1 > h_) y1 = h_;
    double sum = 0;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) sum += Luma(x, y);
    return n ? sum / n : 0;
}

std::string Screenshot::Save(const std::string& name) const
{
    char root[MAX_PATH] = {};
    std::string dir = "artifacts";
    if (GetEnvironmentVariableA("VIRESKA_ROOT", root, MAX_PATH)) {
        dir = std::string("Z:") + root + "\\artifacts";
        for (char& c : dir)
            if (c == '/') c = '\\';
    }
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string path = dir + "\\" + name + ".bmp";
    const int stride = static_cast<int>(video::DibRowBytes(w_, 24));
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof(ih);
    ih.biWidth = w_;
    ih.biHeight = -h_;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biSizeImage = stride * h_;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + ih.biSizeImage;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&fh), sizeof(fh));
    out.write(reinterpret_cast<const char*>(&ih), sizeof(ih));
    std::vector<char> row(stride, 0);
    for (int y = 0; y < h_; ++y) {
        memcpy(row.data(), &bgr_[static_cast<size_t>(y) * w_ * 3], static_cast<size_t>(w_) * 3);
        out.write(row.data(), stride);
    }
    return path;
}

bool WaitForPicture(HWND hwnd, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    do {
        Screenshot s = Screenshot::OfClient(hwnd);
        if (s.Width() > 0 && s.MeanLuma(0, 0, s.Width(), s.Height()) > 8) return true;
        Sleep(100);
    } while (GetTickCount() - start < timeoutMs);
    return false;
}

}  // namespace testsupport
