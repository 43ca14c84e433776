// What a person sees: the screen pixels of a window's client area, grabbed with
// GDI from the desktop (the X server's picture under Wine), saved as BMP under
// artifacts/ for the record.
#pragma once
#include <windows.h>
#include "support/WaitFor.h"
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgb {
    uint8_t r, g, b;
};

class Screenshot {
public:
    // The client area of hwnd as it is on screen now.
    static Screenshot OfClient(HWND hwnd);
    // A rectangle of the screen.
    static Screenshot OfScreen(RECT screenRect);

    int Width() const { return w_; }
    int Height() const { return h_; }
    Rgb At(int x, int y) const;
    int Luma(int x, int y) const;  // BT.601 integer luma of the pixel
    // Mean luma of a rectangle (clipped to the picture).
    double MeanLuma(int x0, int y0, int x1, int y1) const;
    // Saves to <VIRESKA_ROOT>/artifacts/<name>.bmp; returns the Windows path.
    std::string Save(const std::string& name) const;

private:
    int w_ = 0, h_ = 0;
    std::vector<uint8_t> bgr_;  // top-down rows, 3 bytes a pixel
};

// Waits until a window's client area shows more than a black picture.
bool WaitForPicture(HWND hwnd, DWORD timeoutMs = Ceiling);

}  // namespace testsupport
