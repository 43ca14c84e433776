// Frames as the processing kernels see them: packed 4:2:2 bytes (U Y0 V Y1 per
// pair of pixels), rows top first, each frame with its own stride. A kernel works
// on one geometry for all its frames: the whole macropixels and rows that fit
// every buffer involved, worked out by the caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture {

struct FrameIn {
    const uint8_t* data;
    std::ptrdiff_t stride;
    const uint8_t* Row(int y) const { return data + y * stride; }
};

struct FrameOut {
    uint8_t* data;
    std::ptrdiff_t stride;
    uint8_t* Row(int y) const { return data + y * stride; }
};

struct FrameGeometry {
    int rowBytes = 0;  // a multiple of 4 (whole macropixels)
    int rows = 0;
    bool operator==(const FrameGeometry& o) const { return rowBytes == o.rowBytes && rows == o.rows; }
    bool operator!=(const FrameGeometry& o) const { return !(*this == o); }
    bool Empty() const { return rowBytes <= 0 || rows <= 0; }
};

// Luma 16 and neutral chroma.
constexpr uint8_t BlackChroma = 0x80;
constexpr uint8_t BlackLuma = 0x10;

// A private copy of the last frame, for the kernels that compare frames in time.
class FrameStore {
public:
    void Keep(FrameIn frame, FrameGeometry g);
    void Clear() { valid_ = false; }
    // The kept frame when it covers geometry g, else null.
    const FrameIn* Get(FrameGeometry g) const
    {
        return valid_ && g.rowBytes <= geometry_.rowBytes && g.rows <= geometry_.rows ? &view_ : nullptr;
    }

private:
    std::vector<uint8_t> bytes_;
    FrameGeometry geometry_;
    FrameIn view_{nullptr, 0};
    bool valid_ = false;
};

}  // namespace picture
