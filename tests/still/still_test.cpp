// Still pictures taken from the program's real graph with the stand-in board:
// the file's size and pixels for each resolution, aspect ratio and deinterlace
// mode, the file name, and what happens when no picture can be taken.
#include "CKeepingGrabber.h"
#include <gtest/gtest.h>
#include "graph/CFilterGraph.h"
#include "graph/CVMR.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "support/ProgramDriver.h"
#include "StillFiles.h"
#include "TestPattern.h"
#include "still/CPic.h"
#include "settings/CMenu.h"
#include "support/GraphReadback.h"
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace testsupport;
using namespace stilltest;
using Chain = std::vector<std::string>;

namespace {

OAFilterState State(CFilterGraph& g)
{
    OAFilterState s = -1;
    Ignore(g.pControl->GetState(1000, &s));
    return s;
}

// After every still, taken or not: the preview chain as before and running,
// the two still filters gone.
void ExpectPreviewBack(ProgramDriver& run, const Chain& chain)
{
    EXPECT_EQ(ChainFrom(run.Graph(), "CapDev"), chain);
    EXPECT_EQ(CountFilters(run.Graph(), "SampGrab"), 0);
    EXPECT_EQ(CountFilters(run.Graph(), "NullRend"), 0);
    EXPECT_EQ(State(run.G()), State_Running);
}

std::string Settings(const std::string& lines)
{
    return "[Menu]\r\n" + lines;
}

const Chain Plain = {"CapDev", "Tamsel Lumaro", "VMR7"};

// The board's tag strip read back from a still of the whole frame: the luma of
// each pixel (BT.601, limited range) in a UYVY frame of the picture's size.
bool ReadTagFromBmp(const Bmp& bmp, picture::PatternTag* tag)
{
    const int w = bmp.width & ~1, h = bmp.height;
    std::vector<uint8_t> uyvy(size_t(w) * 2 * h, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = bmp.Px(x, h - 1 - y);
            uyvy[(size_t(y) * w + x) * 2 + 1] =
                uint8_t(16.5 + (65.481 * p[2] + 128.553 * p[1] + 24.966 * p[0]) / 255.0);
        }
    return picture::ReadPatternTag(uyvy.data(), w * 2, w, h, tag);
}

}  // namespace

TEST(Still, SizeAndPixelsFollowResolutionAndAspectRatio)
{
    struct Row {
        int res, aspect;
        int width, height;
        int frameWidth, frameHeight;  // 0: the squeeze changes the size, pixels not compared
        Chain chain;
    };
    const Chain wide = {"CapDev", "Tamsel Lumaro", "AviDcmp", "VMR7"};
    const Row rows[] = {
        {4000, 7000, 1920, 1080, 1920, 1080, Plain}, {4000, 7001, 1440, 1080, 0, 0, Plain},
        {4002, 7001, 960, 720, 0, 0, Plain},         {4002, 7000, 1280, 720, 1280, 720, Plain},
        {4003, 7000, 852, 480, 0, 0, Plain},         {4003, 7001, 640, 480, 640, 480, Plain},
        {4005, 7000, 480, 270, 0, 0, wide},          {4005, 7001, 360, 270, 0, 0, wide},
    };
    ProgramDriver run;
    run.Ini("Setting.ini", Settings("PicFmt=23000\r\nDeint=11004\r\nSmooth=0\r\nYCEx=0\r\n"));
    run.StartGraph();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.res) + "/" + std::to_string(r.aspect));
        TempDir pics;
        lstrcpyA(run.Menu().PicPath, pics.Path().c_str());
        run.Menu().Resolution = r.res;
        run.Menu().AspectRatio = r.aspect;
        run.G().RebuildGraph();
        BoxCatcher boxes;
        FrameCatcher grabbed(run.G().pPic->pGrabber.Get(), run.G().pPic->StillCallback());
        run.G().TakeStill();
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
        const auto files = PicFiles(pics.Path());
        ASSERT_EQ(files.size(), 1u);
        const Bmp bmp = ReadBmp(pics.File(files[0]));
        ASSERT_TRUE(bmp.ok);
        EXPECT_EQ(bmp.width, r.width);
        EXPECT_EQ(bmp.height, r.height);
        const size_t pixelBytes = size_t((r.width * 3 + 3) & ~3) * r.height;
        EXPECT_EQ(bmp.fileBytes, 54 + pixelBytes);
        EXPECT_EQ(bmp.bfSize, 54 + pixelBytes);
        EXPECT_EQ(bmp.biSizeImage, pixelBytes);
        EXPECT_EQ(bmp.bfOffBits, 54u);
        EXPECT_EQ(bmp.biSize, 40u);
        EXPECT_EQ(bmp.planes, 1);
        EXPECT_EQ(bmp.bitCount, 24);
        EXPECT_EQ(bmp.biCompression, 0u);
        if (r.frameWidth) {
            const auto& frame = grabbed.frame;
            ASSERT_EQ(frame.size(), size_t(r.frameWidth) * 2 * r.frameHeight) << grabbed.calls;
            const auto want =
                PlainConversion(frame.data(), r.frameWidth, r.frameHeight, r.frameHeight >= 720);
            EXPECT_TRUE(bmp.pixels == want) << "pixels differ from the plain conversion";
        }
        ExpectPreviewBack(run, r.chain);
    }
}

TEST(Still, OneOffHeightsAndTheFullHdFile)
{
    // 1080p at 16:9: the file of the edge-case list, 54 + 1920 * 1080 * 3 bytes.
    ProgramDriver run;
    TempDir pics;
    run.Ini("Setting.ini",
            Settings("Resolution=4000\r\nAspectRatio=7000\r\nPicFmt=23000\r\nDeint=11004\r\nPicPath=" +
                     pics.Path() + "\r\n"));
    run.StartGraph();
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    run.G().TakeStill();
    GetLocalTime(&after);
    const auto files = PicFiles(pics.Path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadBmp(pics.File(files[0])).fileBytes, 6220854u);
    // Named by the local time of the still.
    char a[32], b[32];
    wsprintfA(a, "Pic%d%02d%02d%02d%02d%02d.bmp", before.wYear, before.wMonth, before.wDay, before.wHour,
              before.wMinute, before.wSecond);
    wsprintfA(b, "Pic%d%02d%02d%02d%02d%02d.bmp", after.wYear, after.wMonth, after.wDay, after.wHour,
              after.wMinute, after.wSecond);
    EXPECT_GE(files[0], std::string(a));
    EXPECT_LE(files[0], std::string(b));
    ExpectPreviewBack(run, Plain);
}

TEST(Still, LinearDeinterlaceStretchesTheTopHalf)
{
    ProgramDriver run;
    TempDir pics;
    run.Ini("Setting.ini",
            Settings("Resolution=4001\r\nAspectRatio=7000\r\nPicFmt=23000\r\nDeint=11000\r\nSmooth=0\r\n"
                     "PicPath=" +
                     pics.Path() + "\r\n"));
    run.StartGraph();
    FrameCatcher grabbed(run.G().pPic->pGrabber.Get(), run.G().pPic->StillCallback());
    run.G().TakeStill();
    const auto files = PicFiles(pics.Path());
    ASSERT_EQ(files.size(), 1u);
    const Bmp bmp = ReadBmp(pics.File(files[0]));
    ASSERT_TRUE(bmp.ok);
    ASSERT_EQ(bmp.width, 1920);
    ASSERT_EQ(bmp.height, 1080);
    const auto& frame = grabbed.frame;
    ASSERT_EQ(frame.size(), size_t(1920) * 2 * 1080);
    const auto plain = PlainConversion(frame.data(), 1920, 1080, true);
    const size_t row = 1920 * 3;
    auto fileRow = [&](int fromTop) { return &bmp.pixels[(1079 - fromTop) * row]; };
    auto frameRow = [&](int fromTop) { return &plain[(1079 - fromTop) * row]; };
    EXPECT_EQ(std::memcmp(fileRow(0), fileRow(1), row), 0) << "the top two rows";
    // Odd rows from the top are the frame's top half; even rows their averages.
    for (int j : {0, 1, 270, 539}) EXPECT_EQ(std::memcmp(fileRow(2 * j + 1), frameRow(j), row), 0) << j;
    for (int j : {1, 300, 539}) {
        const uint8_t* a = frameRow(j - 1);
        const uint8_t* b = frameRow(j);
        const uint8_t* d = fileRow(2 * j);
        int wrong = 0;
        for (size_t i = 0; i < row; ++i) wrong += d[i] != ((a[i] + b[i]) >> 1);
        EXPECT_EQ(wrong, 0) << j;
    }
    ExpectPreviewBack(run, (Chain{"CapDev", "Tamsel Lumaro", "Tamsel Deint", "VMR7"}));
}

// The board's first frame after each Run comes 400 ms late, as a real board
// locking on again. Whatever the grabber keeps in its own buffer (the system's,
// or one that keeps its last sample for ever), the second still is a later
// frame than the first.
TEST(Still, TwoStillsOfABoardThatStartsLateAreTwoFramesInOrder)
{
    for (const bool keeping : {false, true}) {
        SCOPED_TRACE(keeping ? "a grabber that keeps its last sample" : "the system's grabber");
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (keeping) ASSERT_TRUE(CKeepingGrabber::RegisterInProcess());
        {
            ProgramDriver run;
            run.Rig({{L"RunDelayMs", L"400"}});
            run.Ini("Setting.ini",
                    Settings("Resolution=4003\r\nAspectRatio=7001\r\nPicFmt=23000\r\nDeint=11004\r\n"
                             "Smooth=0\r\nYCEx=0\r\n"));
            run.StartGraph();
            uint64_t frames[2] = {};
            for (uint64_t& frame : frames) {
                TempDir pics;
                lstrcpyA(run.Menu().PicPath, pics.Path().c_str());
                BoxCatcher boxes;
                run.G().TakeStill();
                EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
                const auto files = PicFiles(pics.Path());
                ASSERT_EQ(files.size(), 1u);
                picture::PatternTag tag;
                ASSERT_TRUE(ReadTagFromBmp(ReadBmp(pics.File(files[0])), &tag));
                frame = tag.frame;
            }
            EXPECT_GT(frames[1], frames[0]);
            ExpectPreviewBack(run, Plain);
        }
        if (keeping) CKeepingGrabber::UnregisterInProcess();
        if (SUCCEEDED(com)) CoUninitialize();
    }
}

TEST(Still, NoSignalEndsWithinTheBoundWithAMessage)
{
    ProgramDriver run;
    TempDir pics;
    run.Rig({{L"NoFrames", L"1"}});
    run.Ini("Setting.ini",
            Settings("Resolution=4000\r\nPicFmt=23000\r\nDeint=11004\r\nPicPath=" + pics.Path() + "\r\n"));
    run.StartGraph();
    BoxCatcher boxes;
    const DWORD start = GetTickCount();
    run.G().TakeStill();
    const DWORD took = GetTickCount() - start;
    // The bound from the moment the graph runs; the rest is the graph's stop,
    // rebuild and run and the time the message stood open.
    EXPECT_LT(took, CPic::WaitBoundMs(417083) + 3000);
    EXPECT_GE(took, CPic::WaitBoundMs(417083));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(Contains(boxes.texts, "映像が届かなかった")) << boxes.texts[0];
    EXPECT_TRUE(PicFiles(pics.Path()).empty());
    ExpectPreviewBack(run, Plain);
}

TEST(Still, FilesThatCannotBeWrittenAreReported)
{
    ProgramDriver run;
    run.Ini("Setting.ini", Settings("Resolution=4003\r\nDeint=11004\r\n"));
    run.StartGraph();
    const std::string gone = "C:\\vireska-no-such-folder\\pictures";
    const std::string longPath = "C:\\" + std::string(236, 'p');  // 239 + 1 + 21 > 259
    struct Row {
        int fmt;
        std::string path;
        const char* message;
    };
    const Row rows[] = {
        {23000, gone, "静止画ファイルを作成できませんでした"},
        {23001, gone, "静止画ファイルを作成できませんでした"},
        {23000, longPath, "パスが長すぎる"},
        {23001, longPath, "パスが長すぎる"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.fmt) + " " + r.path.substr(0, 40));
        run.Menu().PicFmt = r.fmt;
        lstrcpynA(run.Menu().PicPath, r.path.c_str(), MAX_PATH);
        BoxCatcher boxes;
        run.G().TakeStill();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(Contains(boxes.texts, r.message)) << boxes.texts[0];
        ExpectPreviewBack(run, Plain);
    }
}

TEST(Still, MissingGrabberLeavesTheGraphAloneAndSaysSoOnce)
{
    ProgramDriver run;
    TempDir pics;
    run.Ini("Setting.ini", Settings("PicPath=" + pics.Path() + "\r\n"));
    run.StartGraph();
    const auto connections = Connections(run.Graph());
    // As when creating the Sample Grabber failed.
    run.G().pPic->pGrabber.Release();
    run.G().pPic->pSampGrab.Release();
    BoxCatcher boxes;
    run.G().TakeStill();
    run.G().TakeStill();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(Contains(boxes.texts, "サンプルグラバー")) << boxes.texts[0];
    EXPECT_EQ(Connections(run.Graph()), connections);
    EXPECT_EQ(State(run.G()), State_Running);
    EXPECT_TRUE(PicFiles(pics.Path()).empty());
}

TEST(Still, JpegAtEachQualityDecodesUprightWithItsColours)
{
    ProgramDriver run;
    run.Ini("Setting.ini",
            Settings("Resolution=4000\r\nAspectRatio=7000\r\nPicFmt=23001\r\nDeint=11004\r\nYCEx=0\r\n"));
    run.StartGraph();
    const int savedQ = JpgQ;
    std::vector<size_t> sizes;
    for (int q : {20, 50, 80}) {
        SCOPED_TRACE(q);
        TempDir pics;
        lstrcpyA(run.Menu().PicPath, pics.Path().c_str());
        JpgQ = q;
        BoxCatcher boxes;
        FrameCatcher grabbed(run.G().pPic->pGrabber.Get(), run.G().pPic->StillCallback());
        run.G().TakeStill();
        EXPECT_TRUE(boxes.texts.empty());
        const auto files = PicFiles(pics.Path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].substr(files[0].size() - 4), ".jpg");
        sizes.push_back(ReadText(pics.File(files[0])).size());
        const Decoded jpg = DecodeWithDjpeg(pics.File(files[0]));
        ASSERT_EQ(jpg.width, 1920);
        ASSERT_EQ(jpg.height, 1080);
        // The board's last colour bar, at the top of the picture, is blue.
        const uint8_t* blue = jpg.Px(1920 * 13 / 14, 20);
        EXPECT_GT(blue[2], 140);
        EXPECT_LT(blue[0], 70);
        EXPECT_LT(blue[1], 70);
        // Against the plain conversion of the grabbed frame: close everywhere.
        const auto& frame = grabbed.frame;
        ASSERT_EQ(frame.size(), size_t(1920) * 2 * 1080);
        const auto plain = PlainConversion(frame.data(), 1920, 1080, true);
        double diff = 0;
        for (int y = 0; y < 1080; y += 7)
            for (int x = 0; x < 1920; x += 5)
                for (int c = 0; c < 3; ++c)
                    diff += std::abs(int(jpg.Px(x, y)[c]) -
                                     int(plain[(size_t(1079 - y) * 1920 + x) * 3 + 2 - c]));
        diff /= (1080 / 7 + 1) * (1920 / 5) * 3;
        EXPECT_LT(diff, q == 20 ? 8.0 : 4.0);
        ExpectPreviewBack(run, Plain);
    }
    JpgQ = savedQ;
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
}

TEST(Still, YcExpandedFrameIsConvertedAsItComes)
{
    // The Lumaro filter has expanded the frame already (the board's black at
    // luma 16 arrives as 0); the still shows it as the preview does, without a
    // second expansion.
    ProgramDriver run;
    TempDir pics;
    run.Ini("Setting.ini",
            Settings("Resolution=4003\r\nAspectRatio=7001\r\nPicFmt=23000\r\nDeint=11004\r\nYCEx=8\r\n"
                     "PicPath=" +
                     pics.Path() + "\r\n"));
    run.StartGraph();
    FrameCatcher grabbed(run.G().pPic->pGrabber.Get(), run.G().pPic->StillCallback());
    run.G().TakeStill();
    const auto files = PicFiles(pics.Path());
    ASSERT_EQ(files.size(), 1u);
    const Bmp bmp = ReadBmp(pics.File(files[0]));
    ASSERT_TRUE(bmp.ok);
    const auto& frame = grabbed.frame;
    ASSERT_EQ(frame.size(), size_t(640) * 2 * 480);
    int lowest = 255;
    for (size_t i = 1; i < frame.size(); i += 2) lowest = std::min<int>(lowest, frame[i]);
    EXPECT_EQ(lowest, 0) << "the frame did not pass the expansion";
    EXPECT_TRUE(bmp.pixels == PlainConversion(frame.data(), 640, 480, false));
}
