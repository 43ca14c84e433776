// YC range expansion speed, single-threaded, in frames per second: a plain copy
// of the frame (the limit), the reference formula and the kernel the filter uses
// (plus the other forms), once with one frame that stays in the cache and once
// rotating over more frames than the cache holds.
#include "YcExpand.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sources and destinations of the rotation, together well beyond any last-level cache.
constexpr size_t RotationBytes = size_t(256) << 20;

struct Frames {
    size_t bytes;
    std::vector<std::vector<uint8_t>> src, dst;
};

Frames MakeFrames(int width, int height, size_t count)
{
    Frames f;
    f.bytes = picture::YcRowBytes(width) * height;
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> s(f.bytes);
        for (auto& b : s) {
            seed = seed * 1664525 + 1013904223;
            b = static_cast<uint8_t>(seed >> 24);
        }
        f.src.push_back(std::move(s));
        f.dst.emplace_back(f.bytes, 0);
    }
    return f;
}

using Work = std::function<void(const uint8_t*, uint8_t*, size_t)>;

// Best of a few runs of about 0.2 s each, so a stray interruption does not count.
double FramesPerSecond(Frames& f, const Work& work)
{
    size_t n = f.src.size();
    for (size_t i = 0; i < n; ++i)
        work(f.src[i].data(), f.dst[i].data(), f.bytes);  // warm up, fault in pages
    double best = 0;
    for (int run = 0; run < 5; ++run) {
        size_t frames = 0;
        auto start = Clock::now();
        double seconds = 0;
        do {
            for (size_t i = 0; i < n; ++i, ++frames) work(f.src[i].data(), f.dst[i].data(), f.bytes);
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        } while (seconds < 0.2);
        best = std::max(best, frames / seconds);
    }
    return best;
}

}  // namespace

int main()
{
    const picture::YcKernel& filterKernel = picture::YcBestKernel();
    struct Form {
        const char* name;
        picture::YcExpandFn fn;
    } forms[] = {
        {"reference", picture::YcExpandReference},
        {"table", picture::YcExpandTable},
        {"sse2", picture::YcExpandSse2Kernel()},
        {"avx2", picture::YcExpandAvx2Kernel()},
    };
    std::printf("filter kernel: %s\n", filterKernel.name);

    const struct {
        int width, height;
    } sizes[] = {{1920, 1080}, {1280, 720}};
    for (const auto& size : sizes) {
        const size_t frameBytes = picture::YcRowBytes(size.width) * size.height;
        const struct {
            const char* name;
            size_t count;
        } sets[] = {
            {"in cache", 1},
            {"rotating", RotationBytes / (2 * frameBytes) + 1},
        };
        for (const auto& set : sets) {
            Frames f = MakeFrames(size.width, size.height, set.count);
            const picture::YcLayout layout{size.width, size.height, size.width};
            std::printf("%dx%d, %s (%zu frame%s, %.1f MiB each way):\n", size.width, size.height, set.name,
                        set.count, set.count == 1 ? "" : "s", set.count * frameBytes / 1048576.0);

            double copy =
                FramesPerSecond(f, [](const uint8_t* s, uint8_t* d, size_t n) { std::memcpy(d, s, n); });
            std::printf("  %-16s %8.1f fps  1.00 x copy\n", "memcpy", copy);

            auto report = [&](const char* name, const Work& work) {
                double fps = FramesPerSecond(f, work);
                std::printf("  %-16s %8.1f fps  %.2f x copy\n", name, fps, fps / copy);
            };
            for (const auto& form : forms) {
                if (!form.fn) continue;
                report(form.name, [&](const uint8_t* s, uint8_t* d, size_t) {
                    picture::YcProcessFrame(s, frameBytes, d, frameBytes, layout, true, form.fn);
                });
            }
            std::string label = std::string("filter (") + filterKernel.name + ")";
            report(label.c_str(), [&](const uint8_t* s, uint8_t* d, size_t) {
                picture::YcProcessFrame(s, frameBytes, d, frameBytes, layout, true, nullptr);
            });
            report("filter, off", [&](const uint8_t* s, uint8_t* d, size_t) {
                picture::YcProcessFrame(s, frameBytes, d, frameBytes, layout, false, nullptr);
            });
        }
    }
    return 0;
}
