#include "StillImage.h"

#include <new>

namespace picture {

bool StillImage::Allocate(int width, int height)
{
    data_.reset();
    width_ = height_ = 0;
    // 8192 x 8192 is far beyond any capture format and keeps the byte count in range.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    data_.reset(new (std::nothrow) uint8_t[size_t(width) * 3 * size_t(height)]);
    if (!data_) return false;
    width_ = width;
    height_ = height;
    return true;
}

}  // namespace picture
