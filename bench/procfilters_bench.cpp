// Speed of the processing filters' per-frame work at 1920 x 1080 on one core, in
// input frames per second against the 29.97 frames per second of live video.
// Each filter runs over a short loop of prepared frames with moving content and
// noise, the way its sample handler calls the kernels (including the copy it
// keeps of the previous frame).
#include "Deint.h"
#include "PictureFixtures.h"
#include "Smooth.h"
#include "Telecine.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace picture;
using namespace picturetest;

namespace {

constexpr int Width = 1920, Rows = 1080;
constexpr FrameGeometry kG{Width * 2, Rows};
constexpr int64_t Duration = 333667;

Frame Picture(int t, std::mt19937& rng)
{
    Frame f(static_cast<size_t>(kG.rowBytes) * Rows);
    for (int y = 0; y < Rows; ++y) {
        uint8_t* row = &f[static_cast<size_t>(y) * kG.rowBytes];
        for (int x = 0; x < Width; ++x) {
            const bool bar = ((x + 16 * t) / 120) % 2 == 0;
            row[2 * x] = static_cast<uint8_t>(128 + (x / 64) % 16);
            row[2 * x + 1] = static_cast<uint8_t>((bar ? 180 : 60) + (y % 64) / 8 + rng() % 5);
        }
    }
    return f;
}

void Report(const char* name, const std::vector<Frame>& input,
            const std::function<void(const Frame&, int64_t)>& perFrame)
{
    const int warm = 5, frames = 120;
    for (int i = 0; i < warm; ++i) perFrame(input[i % input.size()], i);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) perFrame(input[i % input.size()], warm + i);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double fps = frames / s;
    std::printf("%-38s %8.1f fps  %5.2f ms/frame  %5.1f x real time (29.97)\n", name, fps, 1000.0 / fps,
                fps / 29.97);
}

}  // namespace

int main()
{
    std::mt19937 rng(1);
    std::vector<Frame> film;
    for (int i = 0; i < 8; ++i) film.push_back(Picture(i * 5, rng));
    // 3:2 pulldown: 8 film frames in 10 interlaced frames.
    const std::vector<int> fields = PulldownFields(8);
    std::vector<Frame> telecined, video;
    for (size_t f = 0; f + 1 < fields.size(); f += 2)
        telecined.push_back(Interlace(film[fields[f]], film[fields[f + 1]], kG));
    for (int n = 0; n < 10; ++n) video.push_back(Interlace(Picture(2 * n, rng), Picture(2 * n + 1, rng), kG));

    Frame out(static_cast<size_t>(kG.rowBytes) * Rows), out2(out.size());
    const FrameOut dst{out.data(), kG.rowBytes}, dst2{out2.data(), kG.rowBytes};
    auto in = [](const Frame& f) { return FrameIn{f.data(), kG.rowBytes}; };

    std::printf("1920 x 1080 UYVY, one core; figures per input frame\n");
    Report("Tamsel Deint mode 0 (two fields)", video, [&](const Frame& f, int64_t) {
        SplitField(in(f), dst, kG, 0);
        SplitField(in(f), dst2, kG, 1);
    });
    Report("Tamsel Deint mode 1 (CRT look)", video,
           [&](const Frame& f, int64_t) { CrtBlend(in(f), dst, kG); });
    InverseTelecine film32, videoIvtc;
    auto ivtcStep = [&](InverseTelecine& ivtc, const Frame& f, int64_t n) {
        const auto d = ivtc.Analyze(in(f), kG, n * Duration, Duration);
        for (int i = 0; i < d.count; ++i) ivtc.Render(d.out[i], in(f), i ? dst2 : dst, kG);
        ivtc.Advance(in(f), kG);
    };
    Report("Tamsel Deint mode 2 (3:2 film)", telecined,
           [&](const Frame& f, int64_t n) { ivtcStep(film32, f, n); });
    std::printf("  film cadence locked: %s\n", film32.Locked() ? "yes" : "no");
    Report("Tamsel Deint mode 2 (video, no cadence)", video,
           [&](const Frame& f, int64_t n) { ivtcStep(videoIvtc, f, n); });
    FrameStore previous;
    Report("HWDeint (two fields, motion-adaptive)", video, [&](const Frame& f, int64_t) {
        const FrameIn* prev = previous.Get(kG);
        InterpolateField(in(f), prev, dst, kG, 0);
        InterpolateField(in(f), prev, dst2, kG, 1);
        previous.Keep(in(f), kG);
    });
    const char* smoothNames[] = {"Tamsel Smooth flags 0 (whole frame)", "Tamsel Smooth flags 1 (upper half)",
                                 "Tamsel Smooth flags 2 (PSP window)", "Tamsel Smooth flags 3"};
    for (int flags = 0; flags < 4; ++flags) {
        const SmoothRegion r = SmoothRegionFor(flags, kG);
        Report(smoothNames[flags], video, [&](const Frame& f, int64_t) { SmoothFrame(in(f), dst, kG, r); });
    }
    return 0;
}
