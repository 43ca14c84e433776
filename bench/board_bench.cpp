// CPU cost of the stand-in board's picture: one 1920 x 1080 UYVY frame per
// 1/29.97 s, as the board's streaming thread renders it. Prints the time per
// frame and the share of one core it takes at that rate.
#include "TestPattern.h"

#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    using Clock = std::chrono::steady_clock;
    const int width = 1920, height = 1080;
    const double fps = 30000.0 / 1001.0;
    std::vector<uint8_t> frame(static_cast<size_t>(width) * 2 * height);

    picture::PatternScene scene;
    scene.width = width;
    scene.height = height;
    scene.inputName = "Tuner";
    scene.inputCode = 1;
    scene.channel = 12;
    scene.frameDuration = 333667;

    picture::TestPattern pattern;
    pattern.Render(scene, frame.data(), width * 2);  // first frame builds the still parts

    const int frames = 600;
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        scene.frame = static_cast<uint64_t>(i);
        pattern.Render(scene, frame.data(), width * 2);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double perFrameMs = seconds * 1000.0 / frames;
    std::printf("board 1920x1080 UYVY: %.3f ms per frame, %.1f %% of one core at 29.97 fps\n", perFrameMs,
                perFrameMs * fps / 10.0);

    // A change of input or channel rebuilds the still parts once.
    start = Clock::now();
    for (int i = 0; i < 30; ++i) {
        scene.channel = 1 + i;
        pattern.Render(scene, frame.data(), width * 2);
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("board 1920x1080 UYVY after a channel change: %.3f ms per frame\n", seconds * 1000.0 / 30);
    return frame[1] == 0 ? 1 : 0;
}
