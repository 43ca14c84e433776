#include "recording/CDiskReserve.h"

void CDiskReserve::Start(const char* folder, const char* file)
{
    lstrcpynA(Folder, folder, MAX_PATH);
    lstrcpynA(File, file, MAX_PATH);
    Count = 0;
    Rate = 0;
    StartFreeKnown = FreeBytes(&StartFree);
    StartTick = GetTickCount();
}

bool CDiskReserve::FreeBytes(ULONGLONG* bytes) const
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(Folder, &available, nullptr, nullptr)) return false;
    *bytes = available.QuadPart;
    return true;
}

// Through a handle of its own that shares everything with the writer: a
// folder listing may show an open file's size late.
bool CDiskReserve::FileBytes(ULONGLONG* bytes) const
{
    if (!File[0]) return false;
    HANDLE file =
        CreateFileA(File, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    const bool ok = GetFileSizeEx(file, &size) != FALSE;
    CloseHandle(file);
    if (ok) *bytes = static_cast<ULONGLONG>(size.QuadPart);
    return ok;
}

bool CDiskReserve::BelowReserve()
{
    ULONGLONG free = 0;
    // A volume that reports nothing cannot be watched; the recording goes on.
    if (!FreeBytes(&free)) return false;
    ULONGLONG written = 0;
    if (!FileBytes(&written)) written = StartFreeKnown && StartFree > free ? StartFree - free : 0;
    return Sample(GetTickCount() - StartTick, written, free);
}

bool CDiskReserve::Sample(DWORD ms, ULONGLONG fileBytes, ULONGLONG freeBytes)
{
    // Forget what lies outside the window (and make room), keep the newest.
    int first = 0;
    while (first < Count && (ms - Readings[first].ms > WindowMs || Count - first >= MaxReadings)) ++first;
    for (int i = first; i < Count; ++i) Readings[i - first] = Readings[i];
    Count -= first;
    Readings[Count++] = {ms, fileBytes};

    const Reading& oldest = Readings[0];
    if (Count > 1 && ms > oldest.ms)
        Rate = fileBytes > oldest.bytes ? (fileBytes - oldest.bytes) * 1000 / (ms - oldest.ms) : 0;
    return freeBytes < ReserveBytes();
}

ULONGLONG CDiskReserve::ReserveBytes() const
{
    return MinimumBytes + Rate * SecondsKept;
}
