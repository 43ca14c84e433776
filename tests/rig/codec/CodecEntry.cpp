// Entry of the UYVY decompressor driver: the Video for Windows driver procedure.
// The driver id handed back by DRV_OPEN is the CUyvyCodec of that instance.
#include "codec/CUyvyCodec.h"

#include "tests/rig/VfwDriver.h"

extern "C" LRESULT WINAPI DriverProc(DWORD_PTR id, HDRVR, UINT msg, LPARAM p1, LPARAM p2)
{
    // Only decompression (and the query opens without a mode) is offered.
    LRESULT answer = 0;
    if (standins::AnswerDriverMessage<CUyvyCodec>(id, msg, p2, ICMODE_COMPRESS | ICMODE_DRAW, &answer))
        return answer;

    auto* codec = reinterpret_cast<CUyvyCodec*>(id);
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
