#include "recording/CDiskReserve.h"

void CDiskReserve::Start(const char* folder)
{
    lstrcpynA(Folder, folder, MAX_PATH);
    BytesPerSecond = 0;
    Known = FreeBytes(&LastFree);
    LastTick = GetTickCount();
}

bool CDiskReserve::FreeBytes(ULONGLONG* bytes) const
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(Folder, &available, nullptr, nullptr)) return false;
    *bytes = available.QuadPart;
    return true;
}

bool CDiskReserve::BelowReserve()
{
    ULONGLONG free = 0;
    // A volume that reports nothing cannot be watched; the recording goes on.
    if (!FreeBytes(&free)) return false;
    const DWORD now = GetTickCount();
    const DWORD elapsed = now - LastTick;
    if (Known && elapsed > 0 && free < LastFree) {
        const ULONGLONG rate = (LastFree - free) * 1000 / elapsed;
        if (rate > BytesPerSecond) BytesPerSecond = rate;
    }
    LastFree = free;
    LastTick = now;
    Known = true;
    return free < ReserveBytes();
}

ULONGLONG CDiskReserve::ReserveBytes() const
{
    const ULONGLONG forRate = BytesPerSecond * SecondsKept;
    return forRate > MinimumBytes ? forRate : MinimumBytes;
}
