// A still picture being made: width x height pixels of B, G, R, bottom row
// first, 3 * width bytes a row without gaps. Allocation failure is a result, not
// an exception, so the caller can end the command cleanly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace picture {

class StillImage {
public:
    StillImage() = default;
    virtual ~StillImage() = default;
    StillImage(StillImage&&) = default;
    StillImage& operator=(StillImage&&) = default;

    // Room for a new picture of this size; the pixels are not initialised.
    // False (and empty) when the size is not positive or memory is short.
    bool Allocate(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t Stride() const { return size_t(width_) * 3; }
    size_t Bytes() const { return Stride() * size_t(height_); }
    uint8_t* Row(int fromBottom) { return data_.get() + Stride() * size_t(fromBottom); }
    const uint8_t* Row(int fromBottom) const { return data_.get() + Stride() * size_t(fromBottom); }
    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }

private:
    std::unique_ptr<uint8_t[]> data_;
    int width_ = 0, height_ = 0;
};

}  // namespace picture
