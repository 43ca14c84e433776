// Inverse telecine of 29.97i material that carries 3:2 pulldown (four film frames
// spread over ten fields), one input frame at a time.
//
// Every frame is field-matched: its top field is woven with its own bottom field
// or with the previous frame's, whichever combs less. The frame whose top field
// repeats the previous one (and whose weave would repeat the last film frame) is
// dropped. Once such repeats have come twice, five frames apart, the cadence is
// locked: the matches follow the cadence and the four film frames of every five
// input frames get times spaced 5/4 of a frame (417083 at 29.97). A frame that
// combs either way comes out at the field rate, each field as a full-height
// motion-adaptive frame; two such frames in a row mean video, which stays at the
// field rate until a cadence locks again.
#pragma once
#include "Deint.h"

namespace picture {

class InverseTelecine {
public:
    enum class Picture {
        Woven,            // top and bottom field of the current frame
        WovenPrevBottom,  // top field of the current frame, bottom field of the previous
        TopField,         // motion-adaptive frame from the top field
        BottomField,      // motion-adaptive frame from the bottom field
    };
    struct Output {
        Picture picture;
        int64_t start;  // 100 ns units
        int64_t stop;
    };
    struct Decision {
        int count = 0;  // 0, 1 or 2
        Output out[2];
    };

    // Forgets the history (at stop, flush or a format change).
    void Reset();

    // Decides what the frame cur, starting at start and lasting duration (> 0),
    // becomes. Call Render for each output, then Advance with the same frame.
    Decision Analyze(FrameIn cur, FrameGeometry g, int64_t start, int64_t duration);
    void Render(const Output& out, FrameIn cur, FrameOut dst, FrameGeometry g) const;
    void Advance(FrameIn cur, FrameGeometry g);

    bool Locked() const { return locked_; }
    bool VideoMode() const { return video_; }

    // Best match that still combs more than this (of CombBlockMax) is video.
    // A moving edge that shifts two pixels between the fields combs 16 samples
    // of a block (two columns over its eight line pairs): that must count.
    static constexpr int CleanComb = 6;

private:
    void Unlock() { locked_ = false; }
    Decision Emit(Picture p, int64_t start, int64_t stop);
    Decision Fields(int64_t start, int64_t duration);

    FrameStore previous_;
    int64_t frame_ = 0;             // index of the frame being analysed
    int64_t lastTopRepeat_ = -100;  // index of the last frame whose top field repeated
    bool locked_ = false;
    int phase_ = 0;           // frame index mod 5 of the repeated top field
    int64_t cycleStart_ = 0;  // time of the first film frame of this cycle
    int64_t lastStop_ = INT64_MIN;
    bool video_ = false;
    int combedRun_ = 0;             // frames in a row that comb with either match
    bool lastWasOwnWeave_ = false;  // the previous frame went out as its own two fields
};

}  // namespace picture
