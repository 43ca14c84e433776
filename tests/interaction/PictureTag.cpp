/*
 * Samples a screenshot down or up to the source frame's size, nearest pixel first, and passes the
 * resulting packed frame to the pattern's tag reader.
 */
#include "PictureTag.h"
#include <vector>

namespace interaction {

bool ReadTagFromScreen(const testsupport::Screenshot& shot, int sourceWidth, int sourceHeight,
                       picture::PatternTag* tag)
{
    if (shot.Width() <= 0 || shot.Height() <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return false;
    const std::ptrdiff_t stride = 2 * static_cast<std::ptrdiff_t>(sourceWidth);
    // Luma goes into the odd bytes; the even chroma bytes keep 128, which is neutral.
    std::vector<uint8_t> frame(static_cast<size_t>(stride) * sourceHeight, 128);
    for (int y = 0; y < sourceHeight; ++y) {
        // With 720 source rows and a shot 360 high, row 5 reads shot row 2.
        const int sy = y * shot.Height() / sourceHeight;
        for (int x = 0; x < sourceWidth; ++x)
            frame[static_cast<size_t>(y) * stride + 2 * x + 1] =
                static_cast<uint8_t>(shot.Luma(x * shot.Width() / sourceWidth, sy));
    }
    return picture::ReadPatternTag(frame.data(), stride, sourceWidth, sourceHeight, tag);
}

}  // namespace interaction
