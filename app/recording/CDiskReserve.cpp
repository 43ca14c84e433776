#include "recording/CDiskReserve.h"

void CDiskReserve::Start(const char* folder)
{
    lstrcpynA(folder_, folder, MAX_PATH);
    bytesPerSecond_ = 0;
    known_ = FreeBytes(&lastFree_);
    lastTick_ = GetTickCount();
}

bool CDiskReserve::FreeBytes(ULONGLONG* bytes) const
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(folder_, &available, nullptr, nullptr)) return false;
    *bytes = available.QuadPart;
    return true;
}

bool CDiskReserve::BelowReserve()
{
    ULONGLONG free = 0;
    // A volume that reports nothing cannot be watched; the recording goes on.
    if (!FreeBytes(&free)) return false;
    const DWORD now = GetTickCount();
    const DWORD elapsed = now - lastTick_;
    if (known_ && elapsed > 0 && free < lastFree_) {
        const ULONGLONG rate = (lastFree_ - free) * 1000 / elapsed;
        if (rate > bytesPerSecond_) bytesPerSecond_ = rate;
    }
    lastFree_ = free;
    lastTick_ = now;
    known_ = true;
    return free < ReserveBytes();
}

ULONGLONG CDiskReserve::ReserveBytes() const
{
    const ULONGLONG forRate = bytesPerSecond_ * SecondsKept;
    return forRate > MinimumBytes ? forRate : MinimumBytes;
}
