// Test pictures for the frame kernels: a packed 4:2:2 buffer with a padded stride,
// and whole frames with their fields woven from two frames as a 3:2 pulldown does.
#pragma once
#include "DeintFrame.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace picturetest {

// A frame of geometry g in a buffer whose rows are pad bytes longer than the
// picture, so that a kernel that ignores the stride is caught.
struct Buffer {
    picture::FrameGeometry g;
    int stride;
    std::vector<uint8_t> bytes;
    Buffer(picture::FrameGeometry geometry, int pad, uint8_t fill = 0)
        : g(geometry),
          stride(geometry.rowBytes + pad),
          bytes(static_cast<size_t>(stride) * geometry.rows, fill)
    {}
    picture::FrameIn In() const { return picture::FrameIn{bytes.data(), stride}; }
    picture::FrameOut Out() { return picture::FrameOut{bytes.data(), stride}; }
    uint8_t& At(int x, int y) { return bytes[static_cast<size_t>(y) * stride + x]; }
    uint8_t At(int x, int y) const { return bytes[static_cast<size_t>(y) * stride + x]; }
};

// A frame with rows of exactly g.rowBytes.
using Frame = std::vector<uint8_t>;

// The interlaced frame of the top field of one frame and the bottom field of another.
inline Frame Interlace(const Frame& top, const Frame& bottom, picture::FrameGeometry g)
{
    Frame f(top.size());
    for (int y = 0; y < g.rows; ++y) {
        const size_t row = static_cast<size_t>(y) * g.rowBytes;
        std::memcpy(&f[row], &(y & 1 ? bottom : top)[row], g.rowBytes);
    }
    return f;
}

// Film frame of each field of a 3:2 pulldown of film frames 0..count-1: film
// frames take 2, 3, 2, 3 ... fields; skip drops the first fields, so that every
// phase of the cadence (and both kinds of field repeated) can be tried. An odd
// field at the end is dropped, so that the fields pair into frames.
inline std::vector<int> PulldownFields(int count, int skip = 0)
{
    std::vector<int> fields;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < (i % 2 ? 3 : 2); ++k) fields.push_back(i);
    fields.erase(fields.begin(), fields.begin() + skip);
    if (fields.size() % 2) fields.pop_back();
    return fields;
}

}  // namespace picturetest
