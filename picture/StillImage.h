// A still picture being made: width x height pixels of B, G, R, bottom row
// first, 3 * width bytes a row without gaps. Allocation failure is a result, not
// an exception, so the caller can end the command cleanly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace picture {

class StillImage {
public:
    StillImage() = default;
    virtual ~StillImage() = default;
    StillImage(StillImage&& o) noexcept { *this = std::move(o); }
    StillImage& operator=(StillImage&& o) noexcept
    {
        data_ = std::move(o.data_);
        capacity_ = o.capacity_;
        width_ = o.width_;
        height_ = o.height_;
        o.capacity_ = 0;
        o.width_ = o.height_ = 0;
        return *this;
    }

    // Room for a new picture of this size; the pixels are not initialised.
    // The buffer is kept when it is large enough, so a picture reused for the
    // next still costs no new memory. False (and empty) when the size is not
    // positive or memory is short.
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
    size_t capacity_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace picture
