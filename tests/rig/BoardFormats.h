// The video formats of the stand-in board: five frame sizes, six frame durations,
// packed 4:2:2 with a VIDEOINFOHEADER. The capability list starts with a YUY2
// entry the board lists but does not deliver, so a caller must look for UYVY.
#pragma once
#include "MediaType.h"
#include "common/VideoFormat.h"

namespace board {

struct FrameSize {
    LONG width, height;
};

constexpr FrameSize Sizes[] = {{1920, 1080}, {1280, 720}, {720, 480}, {640, 480}, {720, 486}};
// 100-ns units: 24, 23.976, 30, 29.97, 60 and 59.94 frames per second.
constexpr REFERENCE_TIME Durations[] = {416666, 417083, 333333, 333667, 166666, 166833};
constexpr REFERENCE_TIME DefaultDuration = 333667;

int CapabilityCount();
// The capability at index (0: YUY2, then one per size of the board's subtype).
HRESULT Capability(int index, bool hdyc, CMediaType* mt, VIDEO_STREAM_CONFIG_CAPS* caps);

// The board's default format: 1920 x 1080 at 29.97 fps.
HRESULT DefaultFormat(bool hdyc, CMediaType* mt);

// Checks a requested format and gives the one the board would deliver for it:
// the subtype of the board, a VIDEOINFOHEADER, a listed size (positive height)
// and a listed duration (0 keeps the default). answer486 turns 640 x 480 into
// 720 x 486. hdycInForce: the board takes its own subtype or HDYC and keeps
// the format in HDYC. VFW_E_INVALIDMEDIATYPE for anything else.
HRESULT Resolve(const AM_MEDIA_TYPE* requested, bool hdyc, bool answer486, CMediaType* inForce,
                bool hdycInForce = false);

}  // namespace board
