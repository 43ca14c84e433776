// Window geometry and renderer rectangles, computed from the settings record.
#include <gtest/gtest.h>
#include "graph/CVMR.h"
#include "settings/CMenu.h"
#include "shell/WindowGeometry.h"
#include <cstring>

namespace {

CMenu& Settings(int resolution, int aspect, int size, int deint = Cmd::DeintNone, int clip = 1)
{
    CMenu& m = *CMenu::Instance();
    m.Resolution = resolution;
    m.AspectRatio = aspect;
    m.Size = size;
    m.Deint = deint;
    m.Clip = clip;
    return m;
}

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

std::string Str(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

TEST(Geometry, ConstantsHaveTheirExactBits)
{
    EXPECT_EQ(Bits(CVMR::Aspect16x9), 0x3FE38E39u);
    EXPECT_EQ(Bits(CVMR::Aspect4x3), 0x3FAAAAABu);
    EXPECT_EQ(Bits(CVMR::ClipFraction), 0x3D1374BCu);
}

TEST(Geometry, ClientSizeForEveryResolutionAspectAndFactor)
{
    struct Row {
        int res, aspect;
        LONG w[4], h[4];
    };
    // Sizes x2, x1, x0.75, x0.5.
    const Row rows[] = {
        {Cmd::Res1080p24, Cmd::Aspect169, {3840, 1920, 1440, 960}, {2160, 1080, 810, 540}},
        {Cmd::Res1080i, Cmd::Aspect43, {2880, 1440, 1080, 720}, {2160, 1080, 810, 540}},
        {Cmd::Res720p, Cmd::Aspect169, {2560, 1280, 960, 640}, {1440, 720, 540, 360}},
        {Cmd::Res720p, Cmd::Aspect43, {1920, 960, 720, 480}, {1440, 720, 540, 360}},
        {Cmd::Res480p, Cmd::Aspect169, {1706, 853, 640, 426}, {960, 480, 360, 240}},
        {Cmd::Res480i, Cmd::Aspect43, {1280, 640, 480, 320}, {960, 480, 360, 240}},
        {Cmd::ResPsp, Cmd::Aspect169, {960, 480, 359, 240}, {540, 270, 202, 135}},
        {Cmd::ResPsp, Cmd::Aspect43, {720, 360, 269, 180}, {540, 270, 202, 135}},
        {3999, Cmd::Aspect169, {1706, 853, 640, 426}, {960, 480, 360, 240}},  // unknown: as 480i
    };
    const int sizes[] = {Cmd::SizeX2, Cmd::SizeX1, Cmd::SizeX075, Cmd::SizeX05};
    for (const Row& r : rows)
        for (int deint : {Cmd::DeintNone, Cmd::DeintLinear})
            for (int i = 0; i < 4; ++i) {
                Settings(r.res, r.aspect, sizes[i], deint);
                SIZE s = ComputeClientSize();
                EXPECT_EQ(s.cx, r.w[i])
                    << r.res << " " << r.aspect << " size " << sizes[i] << " deint " << deint;
                EXPECT_EQ(s.cy, r.h[i])
                    << r.res << " " << r.aspect << " size " << sizes[i] << " deint " << deint;
            }
    // Clipped 1080 lines: 1002, or 1004 when the margins are rounded on the halved frame.
    Settings(Cmd::Res1080i, Cmd::Aspect169, Cmd::SizeX1, Cmd::DeintNone, 8);
    EXPECT_EQ(ComputeClientSize().cy, 1002);
    EXPECT_EQ(ComputeClientSize().cx, 1781);
    Settings(Cmd::Res1080i, Cmd::Aspect169, Cmd::SizeX1, Cmd::DeintLinear, 8);
    EXPECT_EQ(ComputeClientSize().cy, 1004);
}

TEST(Geometry, SourceRectangles)
{
    struct Row {
        int res, deint, clip;
        bool wide;
        const char* rect;
    };
    const Row rows[] = {
        {Cmd::Res1080p24, Cmd::DeintNone, 1, false, "0,0,1920,1080"},
        {Cmd::Res1080i, Cmd::DeintNone, 8, false, "69,39,1851,1041"},
        {Cmd::Res720p, Cmd::DeintNone, 0, false, "0,0,1280,720"},
        {Cmd::Res720p, Cmd::DeintNone, 8, false, "46,26,1234,694"},
        {Cmd::Res480p, Cmd::DeintNone, 1, false, "0,0,640,480"},
        {Cmd::Res480i, Cmd::DeintNone, 8, false, "23,17,617,463"},
        {Cmd::Res480i, Cmd::DeintNone, 1, true, "0,3,720,477"},
        {Cmd::Res480p, Cmd::DeintNone, 8, true, "26,20,694,460"},
        {Cmd::ResPsp, Cmd::DeintNone, 8, true, "120,105,600,375"},
        {Cmd::Res1080i, Cmd::DeintLinear, 1, false, "0,0,1920,540"},
        {Cmd::Res1080p24, Cmd::DeintLinear, 8, false, "69,19,1851,521"},
        {Cmd::Res720p, Cmd::DeintLinear, 1, false, "0,0,1280,360"},
        {Cmd::Res720p, Cmd::DeintLinear, 8, false, "46,13,1234,347"},
        {Cmd::Res480i, Cmd::DeintLinear, 1, false, "0,0,640,240"},
        {Cmd::Res480i, Cmd::DeintLinear, 8, false, "23,9,617,231"},
        {Cmd::Res480i, Cmd::DeintLinear, 1, true, "0,3,720,237"},
        {Cmd::Res480p, Cmd::DeintLinear, 8, true, "26,12,694,228"},
        {Cmd::ResPsp, Cmd::DeintLinear, 1, false, "120,52,600,187"},
        {4100, Cmd::DeintNone, 1, false, "0,0,640,480"},  // unknown: as 480i
    };
    for (const Row& r : rows) {
        CMenu& m = Settings(r.res, Cmd::Aspect169, Cmd::SizeFull, r.deint, r.clip);
        EXPECT_EQ(Str(CVMR::GetSourceRect(&m, r.wide)), r.rect)
            << r.res << " deint " << r.deint << " clip " << r.clip << " wide " << r.wide;
    }
}

TEST(Geometry, FullScreenDestinations)
{
    struct Row {
        LONG w, h;
        int aspect;
        const char* rect;
    };
    const Row rows[] = {
        {1920, 1080, Cmd::Aspect169, "0,0,1920,1080"},  {1920, 1080, Cmd::Aspect43, "240,0,1680,1080"},
        {1280, 1024, Cmd::Aspect169, "0,152,1280,872"}, {1280, 1024, Cmd::Aspect43, "0,32,1280,992"},
        {1366, 768, Cmd::Aspect169, "0,0,1365,768"},    {1024, 768, Cmd::Aspect43, "0,0,1024,768"},
    };
    for (const Row& r : rows) {
        RECT client = {0, 0, r.w, r.h};
        EXPECT_EQ(Str(CVMR::FitToClient(client, r.aspect)), r.rect) << r.w << "x" << r.h << " " << r.aspect;
    }
}

TEST(Geometry, RealWindowGetsTheClientSizeAndFullScreenRoundTrip)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "GeometryTest";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "GeometryTest", "g", NormalWindowStyle, 50, 40, 300, 200, nullptr, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    struct Row {
        int res, aspect, size;
        LONG w, h;
    };
    const Row rows[] = {
        {Cmd::Res1080i, Cmd::Aspect169, Cmd::SizeX1, 1920, 1080 - 0},  // not 1919 wide
        {Cmd::Res480i, Cmd::Aspect169, Cmd::SizeX1, 853, 480},
        {Cmd::Res480i, Cmd::Aspect43, Cmd::SizeX1, 640, 480},
        {Cmd::ResPsp, Cmd::Aspect169, Cmd::SizeX075, 359, 202},
        {Cmd::Res720p, Cmd::Aspect169, Cmd::SizeX05, 640, 360},
    };
    for (const Row& r : rows) {
        Settings(r.res, r.aspect, r.size);
        ResizeWindow(hwnd);
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The screen of the rig is 1920 x 1080: a 1080-line client is taller than
        // the screen with its caption, which the system may clamp.
        if (r.h < 1000) {
            EXPECT_EQ(rc.right, r.w) << r.res << " " << r.size;
            EXPECT_EQ(rc.bottom, r.h) << r.res << " " << r.size;
        }
        EXPECT_EQ(ComputeClientSize().cx, r.w);
    }
    // Full screen and back: the window returns to where it was.
    Settings(Cmd::Res480i, Cmd::Aspect169, Cmd::SizeX05);
    ResizeWindow(hwnd);
    RECT before;
    GetWindowRect(hwnd, &before);
    Settings(Cmd::Res480i, Cmd::Aspect169, Cmd::SizeFull);
    ResizeWindow(hwnd);
    RECT saved = RestoreRect;
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & ~WS_CLIPSIBLINGS, FullScreenWindowStyle);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ResizeWindow(hwnd);  // a second time changes nothing
    EXPECT_EQ(Str(RestoreRect), Str(saved));
    CMenu::Instance()->TopMost = 0;
    Settings(Cmd::Res480i, Cmd::Aspect169, Cmd::SizeX05);
    ResizeWindow(hwnd);
    RECT after;
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & ~WS_CLIPSIBLINGS, NormalWindowStyle);
    EXPECT_FALSE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    DestroyWindow(hwnd);
}
