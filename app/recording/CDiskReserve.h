// The free-space reserve of a running recording: the volume of the recording
// folder must keep enough room to finish the file. Measured on each tick of
// the recording timer from the free space the volume reports.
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

    // A recording into folder starts now.
    void Start(const char* folder);
    // True when the free space has fallen below the reserve.
    bool BelowReserve();
    // The reserve for the fastest data rate seen so far, in bytes.
    ULONGLONG ReserveBytes() const;

private:
    bool FreeBytes(ULONGLONG* bytes) const;

    char Folder[MAX_PATH] = {};
    ULONGLONG LastFree = 0;
    DWORD LastTick = 0;
    ULONGLONG BytesPerSecond = 0;
    bool Known = false;
};
