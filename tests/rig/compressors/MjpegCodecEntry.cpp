// Entry of the Motion JPEG codec driver: the Video for Windows driver procedure.
// The driver id handed back by DRV_OPEN is the CMjpegCodec of that instance.
#include "CMjpegCodec.h"

#include "tests/rig/VfwDriver.h"

extern "C" LRESULT WINAPI DriverProc(DWORD_PTR id, HDRVR, UINT msg, LPARAM p1, LPARAM p2)
{
    // Compression only (a query open comes without a mode); no driver-wide
    // settings: the instance has ICM_CONFIGURE.
    LRESULT answer = 0;
    if (standins::AnswerDriverMessage<CMjpegCodec>(id, msg, p2, ICMODE_DECOMPRESS | ICMODE_DRAW, &answer))
        return answer;

    auto* codec = reinterpret_cast<CMjpegCodec*>(id);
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
