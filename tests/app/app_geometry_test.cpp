// Window geometry and renderer rectangles, computed from the settings record.
#include <gtest/gtest.h>
#include "graph/CVMR.h"
#include "settings/CMenu.h"
#include "shell/WindowGeometry.h"
#include <cstring>

namespace {

CMenu& Settings(int resolution, int aspect, int size, int deint = 11004, int clip = 1)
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
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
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
    struct Row { int res, aspect; LONG w[4], h[4]; };
    // Sizes x2, x1, x0.75, x0.5.
    const Row rows[] = {
        {4000, 7000, {3840, 1920, 1440, 960}, {2160, 1080, 810, 540}},
        {4001, 7001, {2880, 1440, 1080, 720}, {2160, 1080, 810, 540}},
        {4002, 7000, {2560, 1280, 960, 640}, {1440, 720, 540, 360}},
        {4002, 7001, {1920, 960, 720, 480}, {1440, 720, 540, 360}},
        {4003, 7000, {1706, 853, 640, 426}, {960, 480, 360, 240}},
        {4004, 7001, {1280, 640, 480, 320}, {960, 480, 360, 240}},
        {4005, 7000, {960, 480, 359, 240}, {540, 270, 202, 135}},
        {4005, 7001, {720, 360, 269, 180}, {540, 270, 202, 135}},
        {3999, 7000, {1706, 853, 640, 426}, {960, 480, 360, 240}},   // unknown: as 480i
    };
    const int sizes[] = {8001, 8002, 8003, 8004};
    for (const Row& r : rows)
        for (int deint : {11004, 11000})
            for (int i = 0; i < 4; ++i) {
                Settings(r.res, r.aspect, sizes[i], deint);
                SIZE s = ComputeClientSize();
                EXPECT_EQ(s.cx, r.w[i]) << r.res << " " << r.aspect << " size " << sizes[i] << " deint " << deint;
                EXPECT_EQ(s.cy, r.h[i]) << r.res << " " << r.aspect << " size " << sizes[i] << " deint " << deint;
            }
    // Clipped 1080 lines: 1002, or 1004 when the margins are rounded on the halved frame.
    Settings(4001, 7000, 8002, 11004, 8);
    EXPECT_EQ(ComputeClientSize().cy, 1002);
    EXPECT_EQ(ComputeClientSize().cx, 1781);
    Settings(4001, 7000, 8002, 11000, 8);
    EXPECT_EQ(ComputeClientSize().cy, 1004);
}

TEST(Geometry, SourceRectangles)
{
    struct Row { int res, deint, clip; bool wide; const char* rect; };
    const Row rows[] = {
        {4000, 11004, 1, false, "0,0,1920,1080"}, {4001, 11004, 8, false, "69,39,1851,1041"},
        {4002, 11004, 0, false, "0,0,1280,720"},  {4002, 11004, 8, false, "46,26,1234,694"},
        {4003, 11004, 1, false, "0,0,640,480"},   {4004, 11004, 8, false, "23,17,617,463"},
        {4004, 11004, 1, true, "0,3,720,477"},    {4003, 11004, 8, true, "26,20,694,460"},
        {4005, 11004, 8, true, "120,105,600,375"},
        {4001, 11000, 1, false, "0,0,1920,540"},  {4000, 11000, 8, false, "69,19,1851,521"},
        {4002, 11000, 1, false, "0,0,1280,360"},  {4002, 11000, 8, false, "46,13,1234,347"},
        {4004, 11000, 1, false, "0,0,640,240"},   {4004, 11000, 8, false, "23,9,617,231"},
        {4004, 11000, 1, true, "0,3,720,237"},    {4003, 11000, 8, true, "26,12,694,228"},
        {4005, 11000, 1, false, "120,52,600,187"},
        {4100, 11004, 1, false, "0,0,640,480"},   // unknown: as 480i
    };
    for (const Row& r : rows) {
        CMenu& m = Settings(r.res, 7000, 8000, r.deint, r.clip);
        EXPECT_EQ(Str(CVMR::GetSourceRect(&m, r.wide)), r.rect)
            << r.res << " deint " << r.deint << " clip " << r.clip << " wide " << r.wide;
    }
}

TEST(Geometry, FullScreenDestinations)
{
    struct Row { LONG w, h; int aspect; const char* rect; };
    const Row rows[] = {
        {1920, 1080, 7000, "0,0,1920,1080"}, {1920, 1080, 7001, "240,0,1680,1080"},
        {1280, 1024, 7000, "0,152,1280,872"}, {1280, 1024, 7001, "0,32,1280,992"},
        {1366, 768, 7000, "0,0,1365,768"},    {1024, 768, 7001, "0,0,1024,768"},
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
    HWND hwnd = CreateWindowExA(0, "GeometryTest", "g", NormalWindowStyle, 50, 40, 300, 200,
                                nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    struct Row { int res, aspect, size; LONG w, h; };
    const Row rows[] = {
        {4001, 7000, 8002, 1920, 1080 - 0},   // not 1919 wide
        {4004, 7000, 8002, 853, 480}, {4004, 7001, 8002, 640, 480},
        {4005, 7000, 8003, 359, 202}, {4002, 7000, 8004, 640, 360},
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
    Settings(4004, 7000, 8004);
    ResizeWindow(hwnd);
    RECT before;
    GetWindowRect(hwnd, &before);
    Settings(4004, 7000, 8000);
    ResizeWindow(hwnd);
    RECT saved = RestoreRect;
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & ~WS_CLIPSIBLINGS, FullScreenWindowStyle);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ResizeWindow(hwnd);   // a second time changes nothing
    EXPECT_EQ(Str(RestoreRect), Str(saved));
    CMenu::Instance()->TopMost = 0;
    Settings(4004, 7000, 8004);
    ResizeWindow(hwnd);
    RECT after;
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & ~WS_CLIPSIBLINGS, NormalWindowStyle);
    EXPECT_FALSE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    DestroyWindow(hwnd);
}
