// Entry of the UYVY decompressor driver: the Video for Windows driver procedure.
// The driver id handed back by DRV_OPEN is the CUyvyCodec of that instance.
#include "codec/CUyvyCodec.h"

#include <new>

namespace {

CUyvyCodec* CodecOf(DWORD_PTR id)
{
    return reinterpret_cast<CUyvyCodec*>(id);
}

}  // namespace

extern "C" LRESULT WINAPI DriverProc(DWORD_PTR id, HDRVR, UINT msg, LPARAM p1, LPARAM p2)
{
    switch (msg) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
        return 1;
    case DRV_OPEN: {
        auto* open = reinterpret_cast<ICOPEN*>(p2);
        if (open && open->fccType != ICTYPE_VIDEO) return 0;
        // Only decompression (and the query opens without a mode) is offered.
        if (open && (open->dwFlags & (ICMODE_COMPRESS | ICMODE_DRAW))) {
            open->dwError = ICERR_UNSUPPORTED;
            return 0;
        }
        auto* codec = new (std::nothrow) CUyvyCodec;
        if (open) open->dwError = codec ? ICERR_OK : ICERR_MEMORY;
        return reinterpret_cast<LRESULT>(codec);
    }
    case DRV_CLOSE:
        delete CodecOf(id);
        return 1;
    case DRV_QUERYCONFIGURE:
    case DRV_CONFIGURE:
        return 0;
    }

    CUyvyCodec* codec = CodecOf(id);
    if (!codec) return ICERR_UNSUPPORTED;
    switch (msg) {
    case ICM_GETINFO:
        return codec->GetInfo(reinterpret_cast<ICINFO*>(p1), static_cast<DWORD>(p2));
    case ICM_DECOMPRESS_QUERY:
        return codec->Query(reinterpret_cast<const BITMAPINFOHEADER*>(p1),
                            reinterpret_cast<const BITMAPINFOHEADER*>(p2));
    case ICM_DECOMPRESS_GET_FORMAT:
        return codec->GetFormat(reinterpret_cast<const BITMAPINFO*>(p1), reinterpret_cast<BITMAPINFO*>(p2));
    case ICM_DECOMPRESS_BEGIN:
        return codec->Begin(reinterpret_cast<const BITMAPINFOHEADER*>(p1),
                            reinterpret_cast<const BITMAPINFOHEADER*>(p2));
    case ICM_DECOMPRESS:
        return codec->Decompress(reinterpret_cast<const ICDECOMPRESS*>(p1), static_cast<DWORD>(p2));
    case ICM_DECOMPRESS_END:
        return codec->End();
    }
    return ICERR_UNSUPPORTED;
}
