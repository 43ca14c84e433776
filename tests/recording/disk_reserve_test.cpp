// The free-space reserve of a recording as a table of reading sequences: each
// row gives the recording's own file growth and the volume's free space tick by
// tick (every 500 ms), and whether and when the reserve stops the recording.
#include <gtest/gtest.h>
#include "recording/CDiskReserve.h"
#include <functional>

namespace {

constexpr ULONGLONG MB = 1ull << 20;
constexpr DWORD TickMs = 500;

struct Reading {
    ULONGLONG fileBytes;
    ULONGLONG freeBytes;
};

// The tick at which the reserve first says stop, or -1.
int FirstStop(const std::function<Reading(int tick)>& at, int ticks, ULONGLONG* freeAtStop = nullptr)
{
    CDiskReserve reserve;
    for (int t = 1; t <= ticks; ++t) {
        const Reading r = at(t);
        if (reserve.Sample(t * TickMs, r.fileBytes, r.freeBytes)) {
            if (freeAtStop) *freeAtStop = r.freeBytes;
            return t;
        }
    }
    return -1;
}

// 480i UYVY: about 18 MB a second, 9 MB a tick.
constexpr ULONGLONG Rate = 18 * MB;
ULONGLONG Written(int tick)
{
    return Rate * tick * TickMs / 1000;
}

}  // namespace

TEST(DiskReserve, StopsOnlyWhenTheVolumeIsReallyFilling)
{
    const ULONGLONG start = 2980 * MB;  // the measured case: about 160 s of recording left
    struct Case {
        const char* label;
        std::function<Reading(int)> at;
        bool stops;
    } cases[] = {
        {"steady recording",
         [&](int t) {
             return Reading{Written(t), start - Written(t)};
         },
         false},
        {"another program writes 600 MB at 2 GB/s and deletes it",
         [&](int t) {
             const ULONGLONG other = t >= 20 && t < 22 ? 600 * MB : 0;
             return Reading{Written(t), start - Written(t) - other};
         },
         false},
        {"a volume that reports its free space in 256 MB steps",
         [&](int t) {
             const ULONGLONG free = start - Written(t);
             return Reading{Written(t), free - free % (256 * MB)};
         },
         false},
        {"a slowly filling disk (the recording plus 2 MB/s of another writer)",
         [&](int t) {
             return Reading{Written(t), start - Written(t) - 2 * MB * t / 2};
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // 160 s: the measured case had this much of recording left.
        ULONGLONG freeAtStop = 0;
        const int stop = FirstStop(c.at, c.stops ? 400 : 120, &freeAtStop);
        if (!c.stops) {
            EXPECT_EQ(stop, -1);
            continue;
        }
        ASSERT_GT(stop, 0);
        // Stopped with room for the index and the data still in the graph:
        // the file can be finished, and the volume never filled.
        EXPECT_GE(freeAtStop, CDiskReserve::MinimumBytes + Rate * 2) << "stopped at tick " << stop;
        EXPECT_LT(freeAtStop, CDiskReserve::MinimumBytes + Rate * CDiskReserve::SecondsKept + 40 * MB)
            << "not long before it had to";
    }
}

// The rate follows the recording's own file, and forgets what lies outside its
// window: a faster start does not keep the reserve high.
TEST(DiskReserve, TheRateFollowsTheFileAndForgets)
{
    CDiskReserve reserve;
    ULONGLONG bytes = 0;
    int t = 0;
    for (; t < 20; ++t) reserve.Sample(t * TickMs, bytes += 60 * MB, 100000 * MB);  // 120 MB/s (1080i)
    EXPECT_NEAR(double(reserve.BytesPerSecond()), 120.0 * MB, 1.0 * MB);
    for (; t < 40; ++t) reserve.Sample(t * TickMs, bytes += 9 * MB, 100000 * MB);  // 18 MB/s
    EXPECT_NEAR(double(reserve.BytesPerSecond()), 18.0 * MB, 1.0 * MB);
    EXPECT_EQ(reserve.ReserveBytes(), CDiskReserve::MinimumBytes + reserve.BytesPerSecond() * 4);
}
