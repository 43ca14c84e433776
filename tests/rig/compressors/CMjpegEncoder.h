// Motion JPEG frames from UYVY pictures with libjpeg: each frame one baseline
// JPEG with 4:2:2 chroma, the UYVY samples handed to the library as they are
// (no colour conversion). Shared by the stand-in codec and compressor filters.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class CMjpegEncoder {
public:
    static constexpr int DefaultQuality = 90;
    static constexpr int MinQuality = 1;
    static constexpr int MaxQuality = 100;

    CMjpegEncoder();
    virtual ~CMjpegEncoder();
    CMjpegEncoder(const CMjpegEncoder&) = delete;
    CMjpegEncoder& operator=(const CMjpegEncoder&) = delete;

    // Any thread: the next frame takes it. Out-of-range values are clamped.
    void SetQuality(int quality);
    int Quality() const { return quality_; }

    // The largest JPEG a width × height frame can become.
    static size_t MaxFrameBytes(int width, int height);

    // Encodes a width × height UYVY picture (rows top first, stride bytes apart)
    // into out (capacity bytes). Returns the JPEG's size, or 0 when the picture
    // is not usable or the JPEG does not fit. One frame at a time per encoder.
    size_t Encode(const uint8_t* uyvy, size_t stride, int width, int height, uint8_t* out, size_t capacity);

private:
    std::atomic<int> quality_{DefaultQuality};
    // One strip of 8 rows split into planes, reused from frame to frame.
    std::vector<uint8_t> y_, cb_, cr_;
};
