#include "Telecine.h"

#include <algorithm>

namespace picture {

void InverseTelecine::Reset()
{
    previous_.Clear();
    frame_ = 0;
    lastTopRepeat_ = -100;
    locked_ = false;
    phase_ = 0;
    cycleStart_ = 0;
    lastStop_ = INT64_MIN;
    video_ = false;
    combedRun_ = 0;
    lastWasOwnWeave_ = false;
}

InverseTelecine::Decision InverseTelecine::Emit(Picture p, int64_t start, int64_t stop)
{
    // A change of method may not move time backwards.
    start = std::max(start, lastStop_);
    stop = std::max(stop, start + 1);
    lastStop_ = stop;
    Decision d;
    d.count = 1;
    d.out[0] = Output{p, start, stop};
    return d;
}

InverseTelecine::Decision InverseTelecine::Fields(int64_t start, int64_t duration)
{
    const int64_t mid = start + duration / 2;
    Decision d = Emit(Picture::TopField, start, mid);
    d.count = 2;
    d.out[1] = Output{Picture::BottomField, std::max(mid, d.out[0].stop), start + duration};
    d.out[1].stop = std::max(d.out[1].stop, d.out[1].start + 1);
    lastStop_ = d.out[1].stop;
    return d;
}

InverseTelecine::Decision InverseTelecine::Analyze(FrameIn cur, FrameGeometry g, int64_t start,
                                                   int64_t duration)
{
    const FrameIn* prev = previous_.Get(g);
    const int combOwn = CombScore(cur, cur, g);
    if (!prev) {
        frame_ = 0;
        lastTopRepeat_ = -100;
        locked_ = false;
        lastWasOwnWeave_ = combOwn <= CleanComb;
        combedRun_ = combOwn > CleanComb ? 1 : 0;
        if (combedRun_) return Fields(start, duration);
        return Emit(Picture::Woven, start, start + duration);
    }

    const int64_t n = frame_;
    const int combPrev = CombScore(cur, *prev, g);
    // A repeated field differs from the one before by noise only, while the other
    // field moves: a quarter of the other's change is the limit.
    const uint64_t dTop = FieldDifference(cur, *prev, g, 0);
    const uint64_t dBottom = FieldDifference(cur, *prev, g, 1);
    const uint64_t fieldBytes = static_cast<uint64_t>(g.rowBytes) * (g.rows / 2);
    const uint64_t motionFloor = fieldBytes / 64 + 1;  // a mean change of 1/64 per byte
    const bool moving = dTop > motionFloor || dBottom > motionFloor;
    const bool topRepeat = dBottom > motionFloor && dTop * 4 < dBottom;
    const bool bottomRepeat = dTop > motionFloor && dBottom * 4 < dTop;

    // Cadence tracking: in 3:2 pulldown the top field repeats every fifth frame
    // and the bottom field two frames after it.
    const int k = static_cast<int>(((n - phase_) % 5 + 5) % 5);
    if (locked_ && moving) {
        if ((k == 0) != topRepeat || (bottomRepeat && k != 2)) Unlock();
    }
    if (topRepeat) {
        if (!locked_ && n - lastTopRepeat_ == 5) {
            locked_ = true;
            phase_ = static_cast<int>(n % 5);
        }
        lastTopRepeat_ = n;
    }

    if (locked_) {
        const int kk = static_cast<int>(((n - phase_) % 5 + 5) % 5);
        const int64_t filmDuration = duration * 5 / 4;
        if (kk == 0) {
            video_ = false;
            combedRun_ = 0;
            lastWasOwnWeave_ = false;
            cycleStart_ = start + duration;  // the next frame opens the cycle
            return Decision{};
        }
        const bool wantPrev = kk == 1;
        const int predicted = wantPrev ? combPrev : combOwn;
        const int other = wantPrev ? combOwn : combPrev;
        if (!(predicted > CleanComb && other <= CleanComb)) {
            if (kk == 1) cycleStart_ = start;
            lastWasOwnWeave_ = !wantPrev;
            const int64_t t = cycleStart_ + (kk - 1) * duration * 5 / 4;
            return Emit(wantPrev ? Picture::WovenPrevBottom : Picture::Woven, t, t + filmDuration);
        }
        Unlock();  // the cadence broke (an edit): match this frame on its own
    }

    // Field matching without a cadence.
    const bool usePrev = combPrev * 2 < combOwn;
    const int best = usePrev ? combPrev : combOwn;
    // One frame that combs either way is an orphan field (at an edit); from the
    // second in a row on it is video.
    combedRun_ = best > CleanComb ? combedRun_ + 1 : 0;
    if (combedRun_ >= 2) video_ = true;
    if (video_ || combedRun_ > 0) {
        lastWasOwnWeave_ = false;
        return Fields(start, duration);
    }
    if (usePrev) {
        const bool repeat = lastWasOwnWeave_ && (topRepeat || !moving);
        lastWasOwnWeave_ = false;
        if (repeat) return Decision{};
        return Emit(Picture::WovenPrevBottom, start, start + duration);
    }
    lastWasOwnWeave_ = true;
    return Emit(Picture::Woven, start, start + duration);
}

void InverseTelecine::Render(const Output& out, FrameIn cur, FrameOut dst, FrameGeometry g) const
{
    const FrameIn* prev = previous_.Get(g);
    switch (out.picture) {
    case Picture::Woven:
        Weave(cur, cur, dst, g);
        break;
    case Picture::WovenPrevBottom:
        Weave(cur, prev ? *prev : cur, dst, g);
        break;
    case Picture::TopField:
        InterpolateField(cur, prev, dst, g, 0);
        break;
    case Picture::BottomField:
        InterpolateField(cur, prev, dst, g, 1);
        break;
    }
}

void InverseTelecine::Advance(FrameIn cur, FrameGeometry g)
{
    if (!previous_.Get(g)) frame_ = 0;
    previous_.Keep(cur, g);
    ++frame_;
}

}  // namespace picture
