// Entry of the Motion JPEG codec driver: the Video for Windows driver procedure.
// The driver id handed back by DRV_OPEN is the CMjpegCodec of that instance.
#include "CMjpegCodec.h"

#include <new>

namespace {

CMjpegCodec* CodecOf(DWORD_PTR id)
{
    return reinterpret_cast<CMjpegCodec*>(id);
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
        // Compression only (a query open comes without a mode).
        if (open && (open->dwFlags & (ICMODE_DECOMPRESS | ICMODE_DRAW))) {
            open->dwError = ICERR_UNSUPPORTED;
            return 0;
        }
        auto* codec = new (std::nothrow) CMjpegCodec;
        if (open) open->dwError = codec ? ICERR_OK : ICERR_MEMORY;
        return reinterpret_cast<LRESULT>(codec);
    }
    case DRV_CLOSE:
        delete CodecOf(id);
        return 1;
    case DRV_QUERYCONFIGURE:
    case DRV_CONFIGURE:
        return 0;  // no driver-wide settings; the instance has ICM_CONFIGURE
    }

    CMjpegCodec* codec = CodecOf(id);
    if (!codec) return ICERR_UNSUPPORTED;
    switch (msg) {
    case ICM_GETINFO:
        return codec->GetInfo(reinterpret_cast<ICINFO*>(p1), static_cast<DWORD>(p2));
    case ICM_CONFIGURE:
        return codec->Configure(reinterpret_cast<HWND>(p1));
    case ICM_ABOUT:
        return codec->About(reinterpret_cast<HWND>(p1));
    case ICM_GETSTATE:
        return codec->GetState(reinterpret_cast<void*>(p1), static_cast<DWORD>(p2));
    case ICM_SETSTATE:
        return codec->SetState(reinterpret_cast<const void*>(p1), static_cast<DWORD>(p2));
    case ICM_GETDEFAULTQUALITY:
        if (p1) *reinterpret_cast<DWORD*>(p1) = CMjpegEncoder::DefaultQuality * 100;
        return ICERR_OK;
    case ICM_COMPRESS_QUERY:
        return codec->Query(reinterpret_cast<const BITMAPINFOHEADER*>(p1),
                            reinterpret_cast<const BITMAPINFOHEADER*>(p2));
    case ICM_COMPRESS_GET_FORMAT:
        return codec->GetFormat(reinterpret_cast<const BITMAPINFO*>(p1), reinterpret_cast<BITMAPINFO*>(p2));
    case ICM_COMPRESS_GET_SIZE:
        return codec->GetSize(reinterpret_cast<const BITMAPINFO*>(p1));
    case ICM_COMPRESS_BEGIN:
        return codec->Query(reinterpret_cast<const BITMAPINFOHEADER*>(p1),
                            reinterpret_cast<const BITMAPINFOHEADER*>(p2));
    case ICM_COMPRESS:
        return codec->Compress(reinterpret_cast<ICCOMPRESS*>(p1), static_cast<DWORD>(p2));
    case ICM_COMPRESS_END:
        return ICERR_OK;
    }
    return ICERR_UNSUPPORTED;
}
