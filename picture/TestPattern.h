// The stand-in capture board's picture: packed 4:2:2 (U Y0 V Y1 per pixel pair)
// at limited-range levels, showing what the program controls. From top to bottom:
//  - seven 75 % colour bars;
//  - a level strip: black at luma 16, a ramp, white at luma 235;
//  - four text lines: routed input, tuned channel, frame size and rate, frame counter;
//  - a motion band with a box that moves every frame and sits half a step further
//    on in the second field (odd rows), so the two fields of a frame differ;
//  - a tag strip of 80 black/white cells that carries the same facts in a form a
//    test can read back (ReadPatternTag).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

struct PatternScene {
    int width = 0;  // pixels; an odd last column is left untouched
    int height = 0;
    std::string inputName;      // name of the routed input; empty without a crossbar
    int inputCode = 0;          // its physical connector type, 0 without a crossbar
    int channel = 0;            // tuned channel, 0 without a tuner
    int64_t frameDuration = 0;  // 100 ns units, 0 when unknown
    uint64_t frame = 0;         // frames delivered so far
};

// What the tag strip of a frame says.
struct PatternTag {
    int width = 0;
    int height = 0;
    int inputCode = 0;
    int channel = 0;
    uint32_t frame = 0;  // low 24 bits of the frame counter
};

// Rows where each band starts; the tag strip ends at the frame's height.
struct PatternBands {
    int levels;
    int text;
    int motion;
    int tag;
};

PatternBands PatternLayout(int height);

// Left edge of the moving box in the given field (0: even rows, 1: odd rows).
int MovingBoxLeft(int width, uint64_t frame, int field);
int MovingBoxWidth(int width);

// Text of each of the four lines, as drawn.
std::vector<std::string> PatternTexts(const PatternScene& scene);

// Renders frames; keeps the parts that do not change from frame to frame so a
// frame costs about one copy of the picture. Not thread-safe: one per stream.
class TestPattern {
public:
    // dst holds scene.height rows of stride bytes (stride >= 2 * width). A frame
    // smaller than 2 x 2 pixels is left alone.
    void Render(const PatternScene& scene, uint8_t* dst, std::ptrdiff_t stride);

private:
    void BuildStill(const PatternScene& scene);

    std::vector<uint8_t> still_;  // the frame without its per-frame parts
    int width_ = 0, height_ = 0;
    std::string inputName_;
    int inputCode_ = -1, channel_ = -1;
    int64_t frameDuration_ = -1;
};

// Reads the tag strip of a frame rendered above. False if the strip is missing
// or its check byte does not match.
bool ReadPatternTag(const uint8_t* src, std::ptrdiff_t stride, int width, int height, PatternTag* tag);

}  // namespace picture
