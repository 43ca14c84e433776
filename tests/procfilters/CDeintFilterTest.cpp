// "Tamsel Deint" in a real graph: mode 0 fields in the upper half at twice the
// rate, mode 1 without combing, mode 2 restoring telecined film; the control
// interface; odd formats and short samples.
#include "FilterRun.h"
#include "picture/Deint.h"
#include "procfilters/ProcessingControls.h"

#include "common/ComPtr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr LONG W = 64, H = 48;
constexpr int RowBytes = W * 2;
constexpr REFERENCE_TIME Duration = 333667;

// Every row of every frame distinct: luma tells frame and row apart.
Frame Labelled(int n)
{
    Frame f(RowBytes * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < RowBytes; ++x)
            f[y * RowBytes + x] = (x & 1) ? static_cast<uint8_t>(20 + (n * 37 + y * 4) % 200) : 128;
    return f;
}

std::function<void(IBaseFilter*)> Mode(int mode)
{
    return [mode](IBaseFilter* f) {
        ComPtr<IDeintCtrl> ctrl;
        ASSERT_EQ(ComPtr<IBaseFilter>(f).QueryTo(ctrl), S_OK);
        ASSERT_EQ(ctrl->SetMode(mode), S_OK);
    };
}

Frame FilmFrame(int i)
{
    return ::FilmFrame(W, H, i);
}

Frame Interlace(const Frame& top, const Frame& bottom)
{
    return ::Interlace(top, bottom, W, H);
}

}  // namespace

TEST(CDeintFilter, Mode0PutsEachFieldInTheUpperHalfAtTwiceTheRate)
{
    struct Case {
        bool hdyc;
        LONG sinkWidth;
        LONG height;
        const char* label;
    };
    const Case cases[] = {
        {false, 0, H, "UYVY"},
        {true, 0, H, "HDYC in, UYVY out"},
        {false, W + 16, H, "renderer asks for a wider stride"},
        {false, 0, -H, "top-down biHeight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Frame> frames;
        for (int n = 0; n < 4; ++n) frames.push_back(Labelled(n));
        const RunResult r =
            RunFilter({CLSID_Deint, Mode(0), VideoType(W, c.height, c.hdyc), Timed(frames), c.sinkWidth});
        ASSERT_EQ(r.upstream, S_OK);
        ASSERT_EQ(r.downstream, S_OK);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.lastRelease, 0u);
        const VIDEOINFOHEADER* vih = r.outputType.VideoInfo();
        ASSERT_NE(vih, nullptr);
        EXPECT_TRUE(r.outputType.subtype == MEDIASUBTYPE_UYVY);
        EXPECT_EQ(vih->bmiHeader.biHeight, c.height);
        const int stride = static_cast<int>(vih->bmiHeader.biWidth) * 2;
        ASSERT_EQ(r.samples.size(), 2 * frames.size());
        for (size_t i = 0; i < r.samples.size(); ++i) {
            const peers::ReceivedSample& s = r.samples[i];
            const int field = static_cast<int>(i % 2);
            const Frame& in = frames[i / 2];
            ASSERT_EQ(s.bytes.size(), static_cast<size_t>(stride * H)) << "sample " << i;
            EXPECT_EQ(s.timeResult, S_OK);
            EXPECT_EQ(s.start, static_cast<REFERENCE_TIME>(i / 2) * Duration + field * (Duration / 2))
                << "sample " << i;
            EXPECT_EQ(s.stop,
                      field ? static_cast<REFERENCE_TIME>(i / 2 + 1) * Duration : s.start + Duration / 2);
            EXPECT_TRUE(s.sync);
            for (int y = 0; y < H / 2; ++y)
                ASSERT_EQ(0, std::memcmp(&s.bytes[y * stride], &in[(2 * y + field) * RowBytes], RowBytes))
                    << "sample " << i << " row " << y << " is not field line " << y;
            for (int y = H / 2; y < H; ++y)
                for (int x = 0; x < RowBytes; ++x)
                    ASSERT_EQ(s.bytes[y * stride + x], (x & 1) ? 0x10 : 0x80)
                        << "lower half not black at row " << y;
        }
    }
}

TEST(CDeintFilter, Mode1BlendsBothFieldsWithScanLines)
{
    // A bright edge that moves 16 pixels between the fields; flat grey elsewhere.
    std::vector<Frame> frames;
    for (int n = 0; n < 3; ++n) {
        Frame f(RowBytes * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int edge = 10 + 20 * n + (y & 1) * 16;
                f[y * RowBytes + 2 * x] = 128;
                f[y * RowBytes + 2 * x + 1] = x < edge ? 200 : 60;
            }
        frames.push_back(f);
    }
    const RunResult r = RunFilter({CLSID_Deint, Mode(1), VideoType(W, H), Timed(frames)});
    ASSERT_EQ(r.downstream, S_OK);
    ASSERT_EQ(r.samples.size(), frames.size()) << "one frame out per frame in";
    const picture::FrameGeometry g{RowBytes, H};
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& out = r.samples[i].bytes;
        ASSERT_EQ(out.size(), frames[i].size());
        EXPECT_EQ(r.samples[i].start, static_cast<REFERENCE_TIME>(i) * Duration);
        // Scan lines: on the flat bright left, odd rows are darker than even rows.
        EXPECT_GT(out[10 * RowBytes + 1] - out[11 * RowBytes + 1], 30);
        // Undo the dimming of the odd rows; what is left must not comb, while the
        // input combs at the moving edge.
        Frame restored = out;
        for (int y = 1; y < H; y += 2)
            for (int x = 1; x < RowBytes; x += 2)
                restored[y * RowBytes + x] =
                    static_cast<uint8_t>((out[y * RowBytes + x] * 256 - 16 * 64) / 192);
        EXPECT_GE(picture::CombScore(View(frames[i], RowBytes), View(frames[i], RowBytes), g), 40);
        EXPECT_LE(picture::CombScore(View(restored, RowBytes), View(restored, RowBytes), g), 4)
            << "frame " << i;
    }
}

TEST(CDeintFilter, Mode2RestoresTelecinedFilmFrameByFrame)
{
    const std::vector<Frame> frames = Telecined(W, H, 24);
    const RunResult r = RunFilter({CLSID_Deint, Mode(2), VideoType(W, H), Timed(frames)});
    ASSERT_EQ(r.downstream, S_OK);
    EXPECT_TRUE(r.ended);
    ASSERT_EQ(r.samples.size(), 24u) << frames.size() << " interlaced frames carry 24 film frames";
    for (size_t i = 0; i < r.samples.size(); ++i) {
        ASSERT_TRUE(r.samples[i].bytes == FilmFrame(static_cast<int>(i)))
            << "output " << i << " is not film frame " << i;
        if (i > 0) {
            EXPECT_LE(r.samples[i - 1].stop, r.samples[i].start);
        }
    }
    // Locked on the cadence after the second repeated field: film-rate times.
    for (size_t i = 12; i < r.samples.size(); ++i) {
        const REFERENCE_TIME gap = r.samples[i].start - r.samples[i - 1].start;
        EXPECT_GE(gap, 417083) << "at output " << i;
        EXPECT_LE(gap, 417085) << "at output " << i;
    }
}

TEST(CDeintFilter, Mode2PassesVideoWithoutCadenceFieldByField)
{
    std::vector<Frame> frames;
    for (int n = 0; n < 8; ++n) frames.push_back(Interlace(FilmFrame(2 * n), FilmFrame(2 * n + 1)));
    const RunResult r = RunFilter({CLSID_Deint, Mode(2), VideoType(W, H), Timed(frames)});
    ASSERT_EQ(r.downstream, S_OK);
    ASSERT_EQ(r.samples.size(), 2 * frames.size()) << "every field, so no motion is dropped";
    const picture::FrameGeometry g{RowBytes, H};
    for (size_t i = 0; i < r.samples.size(); ++i) {
        const int field = static_cast<int>(i % 2);
        EXPECT_EQ(r.samples[i].start, static_cast<REFERENCE_TIME>(i / 2) * Duration + field * (Duration / 2));
        for (int y = field; y < H; y += 2)
            ASSERT_EQ(0,
                      std::memcmp(&r.samples[i].bytes[y * RowBytes], &frames[i / 2][y * RowBytes], RowBytes));
        EXPECT_LE(
            picture::CombScore(View(r.samples[i].bytes, RowBytes), View(r.samples[i].bytes, RowBytes), g), 4);
    }
}

TEST(CDeintFilter, ControlInterfaceAndAwkwardSamples)
{
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Deint, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                               IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
              S_OK);
    {
        ComPtr<IDeintCtrl> ctrl;
        ASSERT_EQ(ComPtr<IBaseFilter>(filter).QueryTo(ctrl), S_OK);
        int mode = -1;
        EXPECT_EQ(ctrl->GetMode(&mode), S_OK);
        EXPECT_EQ(mode, DeintMode_Fields) << "at creation";
        EXPECT_EQ(ctrl->SetMode(2), S_OK);
        EXPECT_EQ(ctrl->SetMode(3), E_INVALIDARG);
        EXPECT_EQ(ctrl->SetMode(-1), E_INVALIDARG);
        EXPECT_EQ(ctrl->GetMode(&mode), S_OK);
        EXPECT_EQ(mode, DeintMode_InverseTelecine) << "a refused mode keeps the one in force";
        EXPECT_EQ(ctrl->GetMode(nullptr), E_POINTER);
        ComPtr<ISmoothCtrl> wrong;
        EXPECT_EQ(ComPtr<IBaseFilter>(filter).QueryTo(wrong), E_NOINTERFACE);
    }
    EXPECT_EQ(filter->Release(), 0u);

    // A sample shorter than a frame: only its whole rows are read, and the output
    // carries that many rows. An empty sample gives an empty frame.
    std::vector<peers::PushedFrame> pushed = Timed({Labelled(0), Labelled(1)});
    pushed[0].bytes.resize(RowBytes * 11 + 7);
    pushed[1].bytes.clear();
    const RunResult r = RunFilter({CLSID_Deint, Mode(1), VideoType(W, H), pushed});
    ASSERT_EQ(r.downstream, S_OK);
    ASSERT_EQ(r.samples.size(), 2u);
    EXPECT_EQ(r.samples[0].bytes.size(), static_cast<size_t>(RowBytes * 11));
    EXPECT_EQ(r.samples[1].bytes.size(), 0u);

    // Not packed 4:2:2: refused.
    CMediaType rgb;
    ASSERT_EQ(rgb.SetVideoInfo(MEDIASUBTYPE_RGB24, W, H, 24, BI_RGB, Duration), S_OK);
    const RunResult refused = RunFilter({CLSID_Deint, Mode(0), rgb, {}});
    EXPECT_FALSE(SUCCEEDED(refused.upstream));
    EXPECT_EQ(refused.lastRelease, 0u);
}
