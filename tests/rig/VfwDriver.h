// The driver messages of a Video for Windows codec driver that every stand-in
// codec answers alike: load, free, enable and disable succeed; an open makes one
// Codec per instance (its driver id), unless it is for another type or asks for
// a mode the driver does not offer; a close deletes that instance; there are no
// driver-wide settings. The codec's own ICM_ messages stay with its DriverProc.
#pragma once
#include <windows.h>
#include <vfw.h>
#include <new>

namespace standins {

// True when msg is one of the driver messages above; *answer then holds the
// driver procedure's result.
template <class Codec>
bool AnswerDriverMessage(DWORD_PTR id, UINT msg, LPARAM p2, DWORD refusedModes, LRESULT* answer)
{
    switch (msg) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
        *answer = 1;
        return true;
    case DRV_OPEN: {
        auto* open = reinterpret_cast<ICOPEN*>(p2);
        *answer = 0;
        if (open && open->fccType != ICTYPE_VIDEO) return true;
        // A query open comes without a mode.
        if (open && (open->dwFlags & refusedModes)) {
            open->dwError = ICERR_UNSUPPORTED;
            return true;
        }
        auto* codec = new (std::nothrow) Codec;
        if (open) open->dwError = codec ? ICERR_OK : ICERR_MEMORY;
        *answer = reinterpret_cast<LRESULT>(codec);
        return true;
    }
    case DRV_CLOSE:
        delete reinterpret_cast<Codec*>(id);
        *answer = 1;
        return true;
    case DRV_QUERYCONFIGURE:
    case DRV_CONFIGURE:
        *answer = 0;
        return true;
    default:
        return false;
    }
}

}  // namespace standins
