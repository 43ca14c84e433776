// The free-space reserve of a running recording: the volume of the recording
// folder must keep enough room to finish the file. On each tick of the
// recording timer the free space the volume reports is held against a reserve
// made from the recording's own data rate: the growth of its own file over the
// last few seconds. Another program's burst of writing, or a volume that
// reports its free space in steps, does not change that rate; only space that
// is really running out stops the recording.
#pragma once
#include <windows.h>

class CDiskReserve {
public:
    virtual ~CDiskReserve() = default;

    // Room always kept: the multiplexer's index written at the stop, the
    // buffers still in the graph, and the file system's own needs.
    static constexpr ULONGLONG MinimumBytes = 64ull << 20;
    // Seconds of the recording's data rate kept on top of that: the half
    // second to the next tick, the stop, and a margin for a burst.
    static constexpr ULONGLONG SecondsKept = 4;
    // The rate is measured over this much of the most recent time; older
    // readings are forgotten.
    static constexpr DWORD WindowMs = 5000;

    // A recording into file, on the volume of folder, starts now.
    void Start(const char* folder, const char* file);
    // True when the free space has fallen below the reserve.
    bool BelowReserve();

    // One reading, ms after the start: the size of the recording's file (or,
    // when it cannot be read, what the volume has lost since the start) and
    // the volume's free bytes. True when the free space is below the reserve.
    bool Sample(DWORD ms, ULONGLONG fileBytes, ULONGLONG freeBytes);
    // The reserve for the recording's current data rate, in bytes.
    ULONGLONG ReserveBytes() const;
    ULONGLONG BytesPerSecond() const { return Rate; }

private:
    struct Reading {
        DWORD ms;
        ULONGLONG bytes;
    };
    static constexpr int MaxReadings = 32;

    bool FreeBytes(ULONGLONG* bytes) const;
    bool FileBytes(ULONGLONG* bytes) const;

    char Folder[MAX_PATH] = {};
    char File[MAX_PATH] = {};
    DWORD StartTick = 0;
    ULONGLONG StartFree = 0;
    bool StartFreeKnown = false;
    Reading Readings[MaxReadings] = {};
    int Count = 0;
    ULONGLONG Rate = 0;
};
