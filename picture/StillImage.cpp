#include "StillImage.h"

#include <new>

namespace picture {

bool StillImage::Allocate(int width, int height)
{
    width_ = height_ = 0;
    // 8192 x 8192 is far beyond any capture format and keeps the byte count in range.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    const size_t bytes = size_t(width) * 3 * size_t(height);
    if (bytes > capacity_) {
        data_.reset();
        capacity_ = 0;
        data_.reset(new (std::nothrow) uint8_t[bytes]);
        if (!data_) return false;
        capacity_ = bytes;
    }
    width_ = width;
    height_ = height;
    return true;
}

}  // namespace picture
