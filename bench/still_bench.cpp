// Still pictures at 1920 x 1080 on one core: the colour conversion alone, the
// whole still after its sample has arrived (convert, squeeze to 4:3, write the
// BMP file) and the JPEG file at quality 80. Median of repeated runs, in ms.
// Natively the BMP is written with stdio; under Wine the program's own CPic
// writes it. Run with JSIMD_FORCENONE=1 to see libjpeg without its SIMD code.
#include "BmpLayout.h"
#include "StillConverter.h"
#include "StillSteps.h"
#include "TestPattern.h"
#include "still/CJpegWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include "settings/CMenu.h"
#include "still/CPic.h"
#endif

#ifdef _WIN32
// libjpeg-turbo's own probes of its SIMD code; the target's static library
// carries them (the system's shared library keeps them inside).
extern "C" int jsimd_can_rgb_ycc(void);
extern "C" int jsimd_can_fdct_islow(void);
extern "C" int jsimd_can_huff_encode_one_block(void);
#endif

namespace {

using Clock = std::chrono::steady_clock;

double MedianMs(int runs, const std::function<void()>& f)
{
    std::vector<double> ms;
    f();  // warm the caches and tables
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

std::string TempFile(const char* name)
{
#ifdef _WIN32
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
#else
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
#endif
}

}  // namespace

int main()
{
    const int w = 1920, h = 1080;
    std::vector<uint8_t> frame(size_t(w) * 2 * h);
    picture::PatternScene scene;
    scene.width = w;
    scene.height = h;
    scene.inputName = "Tuner";
    scene.inputCode = 1;
    scene.channel = 12;
    scene.frameDuration = 333667;
    picture::TestPattern().Render(scene, frame.data(), w * 2);

#ifdef _WIN32
    std::printf("libjpeg SIMD: colour conversion %s, DCT %s, Huffman %s\n",
                jsimd_can_rgb_ycc() ? "yes" : "no", jsimd_can_fdct_islow() ? "yes" : "no",
                jsimd_can_huff_encode_one_block() ? "yes" : "no");
#endif
    if (std::getenv("JSIMD_FORCENONE"))
        std::printf("JSIMD_FORCENONE is set: libjpeg without its SIMD code\n");

    std::vector<uint8_t> bgr(size_t(w) * 3 * h);
    const auto& conv = picture::StillConverter::ForHeight(h);
    const double convert = MedianMs(40, [&] { conv.Convert(frame.data(), w * 2, w, h, bgr.data()); });
    std::printf("still conversion 1920x1080: %.2f ms (goal 2 ms)\n", convert);

    picture::StillSteps steps;
    steps.squeeze = picture::SqueezeRatio43();
    // The parts of the whole: the picture steps without the file, and the squeeze.
    const double made = MedianMs(20, [&] {
        picture::StillImage image;
        picture::MakeStill(frame.data(), frame.size(), w, h, steps, &image);
    });
    picture::StillImage converted;
    picture::MakeStill(frame.data(), frame.size(), w, h, {}, &converted);
    const double squeeze = MedianMs(20, [&] {
        picture::StillImage out;
        picture::Squeeze(converted, picture::SqueezeRatio43(), &out);
    });
    std::printf("  of which: allocate, convert and squeeze %.2f ms; the squeeze alone %.2f ms\n", made,
                squeeze);
    const std::string bmpPath = TempFile("vireska-still-bench.bmp");
#ifdef _WIN32
    CoInitialize(nullptr);
    CPic pic;
    CMenu& menu = *pic.pMenu;
    const std::string dir = TempFile("");
    lstrcpynA(menu.PicPath, dir.substr(0, dir.size() - 1).c_str(), MAX_PATH);
    menu.PicFmt = Cmd::PicBmp;
    menu.Resolution = Cmd::Res1080p24;
    menu.AspectRatio = Cmd::Aspect43;
    menu.Deint = Cmd::DeintNone;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    const char* how = "CPic::SaveFrame";
    const double whole = MedianMs(20, [&] { pic.SaveFrame(frame.data(), frame.size(), header); });
#else
    const char* how = "stdio";
    const double whole = MedianMs(20, [&] {
        picture::StillImage image;
        if (picture::MakeStill(frame.data(), frame.size(), w, h, steps, &image) != picture::StillResult::Ok)
            return;
        const auto head = picture::BmpHeader(image.Width(), image.Height(), {});
        FILE* f = std::fopen(bmpPath.c_str(), "wb");
        if (!f) return;
        std::fwrite(head.data(), 1, head.size(), f);
        std::fwrite(image.Data(), 1, image.Bytes(), f);
        std::fclose(f);
    });
#endif
    std::printf(
        "whole BMP still 1920x1080 -> 1440x1080 (convert, squeeze, write; %s): %.2f ms (goal 10 ms)\n", how,
        whole);

    const std::string jpgPath = TempFile("vireska-still-bench.jpg");
    for (int q : {80}) {
        const double jpeg = MedianMs(20, [&] {
            std::string error;
            CJpegWriter::Write(w, h, jpgPath.c_str(), bgr.data(), q, &error);
        });
        std::printf("JPEG 1920x1080 quality %d: %.2f ms (goal 10 ms)\n", q, jpeg);
    }
    std::remove(jpgPath.c_str());
    std::remove(bmpPath.c_str());
#ifdef _WIN32
    // The program's stills of the run, named by the time.
    WIN32_FIND_DATAA fd;
    HANDLE found = FindFirstFileA((dir + "Pic*.bmp").c_str(), &fd);
    if (found != INVALID_HANDLE_VALUE) {
        do DeleteFileA((dir + fd.cFileName).c_str());
        while (FindNextFileA(found, &fd));
        FindClose(found);
    }
#endif
    return 0;
}
