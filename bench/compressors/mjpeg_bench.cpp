// Time of the stand-in Motion JPEG compressor per 1920 x 1080 UYVY frame of the
// board's picture, on one core (the process is pinned to the first CPU), at the
// default quality and two others. Prints the mean and the slowest tenth per
// frame, the share of one core at 29.97 frames per second and the frame size.
#include <windows.h>
#include "CMjpegEncoder.h"
#include "picture/TestPattern.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    SetProcessAffinityMask(GetCurrentProcess(), 1);
    using Clock = std::chrono::steady_clock;
    const int width = 1920, height = 1080, frames = 150;
    const double fps = 30000.0 / 1001.0;
    picture::PatternScene scene;
    scene.width = width;
    scene.height = height;
    scene.inputName = "Tuner";
    scene.inputCode = 1;
    scene.channel = 12;
    scene.frameDuration = 333667;
    picture::TestPattern pattern;
    std::vector<std::vector<uint8_t>> pictures(8,
                                               std::vector<uint8_t>(static_cast<size_t>(width) * 2 * height));
    for (size_t i = 0; i < pictures.size(); ++i) {
        scene.frame = i * 7;
        pattern.Render(scene, pictures[i].data(), width * 2);
    }
    std::vector<uint8_t> out(CMjpegEncoder::MaxFrameBytes(width, height));

    for (int quality : {CMjpegEncoder::DefaultQuality, 75, 50}) {
        CMjpegEncoder encoder;
        encoder.SetQuality(quality);
        encoder.Encode(pictures[0].data(), width * 2, width, height, out.data(), out.size());  // warm-up
        std::vector<double> ms;
        size_t bytes = 0;
        for (int i = 0; i < frames; ++i) {
            const auto& picture = pictures[static_cast<size_t>(i) % pictures.size()];
            const auto start = Clock::now();
            bytes += encoder.Encode(picture.data(), width * 2, width, height, out.data(), out.size());
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        double mean = 0;
        for (double m : ms) mean += m;
        mean /= ms.size();
        std::sort(ms.begin(), ms.end());
        const double p90 = ms[ms.size() * 9 / 10];
        const double rawKiB = width * 2.0 * height / 1024;
        std::printf(
            "mjpeg 1920x1080 quality %d: %.2f ms per frame (90%% under %.2f ms), %.0f %% of one core at "
            "29.97 fps, %.0f KiB per frame (%.1fx smaller than UYVY)\n",
            quality, mean, p90, mean * fps / 10.0, bytes / 1024.0 / frames,
            rawKiB / (bytes / 1024.0 / frames));
    }
    return 0;
}
