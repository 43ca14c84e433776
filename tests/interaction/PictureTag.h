// Reads the stand-in board's tag strip (input and tuned channel) back from what
// the window shows, so a test sees the channel the picture really carries.
#pragma once
#include "picture/TestPattern.h"
#include "support/Screenshot.h"

namespace interaction {

// The screenshot scaled back to the source frame's size as a luma-only packed
// 4:2:2 frame, read with the pattern's own tag reader. False when no tag is seen.
bool ReadTagFromScreen(const testsupport::Screenshot& shot, int sourceWidth, int sourceHeight,
                       picture::PatternTag* tag);

}  // namespace interaction
