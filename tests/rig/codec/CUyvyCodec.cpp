#include "codec/CUyvyCodec.h"
#include "UyvyToRgb.h"
#include "common/VideoFormat.h"

#include <cstdlib>

namespace {

using video::FourccUyvy;
constexpr LONG MaxSide = 8192;  // keeps every row length and frame size within a DWORD

DWORD DibStride(LONG width, WORD bitCount)
{
    return static_cast<DWORD>(video::DibRowBytes(width, bitCount));
}

}  // namespace

bool CUyvyCodec::InputAccepted(const BITMAPINFOHEADER* in)
{
    return in && in->biSize >= sizeof(BITMAPINFOHEADER) && in->biCompression == FourccUyvy &&
           in->biBitCount == 16 && in->biWidth > 0 && in->biWidth <= MaxSide && (in->biWidth & 1) == 0 &&
           in->biHeight != 0 && std::labs(in->biHeight) <= MaxSide;
}

bool CUyvyCodec::PairAccepted(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    if (!InputAccepted(in) || !out || out->biSize < sizeof(BITMAPINFOHEADER)) return false;
    return out->biCompression == BI_RGB && (out->biBitCount == 24 || out->biBitCount == 32) &&
           out->biWidth == in->biWidth && std::labs(out->biHeight) == std::labs(in->biHeight);
}

LRESULT CUyvyCodec::GetInfo(ICINFO* info, DWORD size) const
{
    if (!info) return sizeof(ICINFO);
    if (size < sizeof(ICINFO)) return 0;
    ZeroMemory(info, sizeof(ICINFO));
    info->dwSize = sizeof(ICINFO);
    info->fccType = ICTYPE_VIDEO;
    info->fccHandler = FourccUyvy;
    info->dwVersion = 1;
    info->dwVersionICM = ICVERSION;
    lstrcpynW(info->szName, L"UYVY", 16);
    lstrcpynW(info->szDescription, L"Test rig UYVY decompressor", 128);
    return sizeof(ICINFO);
}

LRESULT CUyvyCodec::Query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const
{
    if (!InputAccepted(in)) return ICERR_BADFORMAT;
    if (out && !PairAccepted(in, out)) return ICERR_BADFORMAT;
    return ICERR_OK;
}

LRESULT CUyvyCodec::GetFormat(const BITMAPINFO* in, BITMAPINFO* out) const
{
    if (!in || !InputAccepted(&in->bmiHeader)) return ICERR_BADFORMAT;
    if (!out) return sizeof(BITMAPINFOHEADER);
    BITMAPINFOHEADER& o = out->bmiHeader;
    ZeroMemory(&o, sizeof o);
    o.biSize = sizeof(BITMAPINFOHEADER);
    o.biWidth = in->bmiHeader.biWidth;
    o.biHeight = std::labs(in->bmiHeader.biHeight);  // bottom-up DIB
    o.biPlanes = 1;
    o.biBitCount = 24;
    o.biCompression = BI_RGB;
    o.biSizeImage = DibStride(o.biWidth, 24) * static_cast<DWORD>(o.biHeight);
    o.biXPelsPerMeter = in->bmiHeader.biXPelsPerMeter;
    o.biYPelsPerMeter = in->bmiHeader.biYPelsPerMeter;
    return ICERR_OK;
}

LRESULT CUyvyCodec::Begin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    // Only the input is checked here: Wine's AVI Decompressor hands the input
    // header as the output one to ICM_DECOMPRESS_BEGIN, while every
    // ICM_DECOMPRESS carries the right pair, which is checked there.
    (void)out;
    if (!InputAccepted(in)) return ICERR_BADFORMAT;
    begun_ = true;
    return ICERR_OK;
}

LRESULT CUyvyCodec::End()
{
    begun_ = false;
    return ICERR_OK;
}

LRESULT CUyvyCodec::Decompress(const ICDECOMPRESS* job, DWORD size) const
{
    if (!job || size < sizeof(ICDECOMPRESS)) return ICERR_BADPARAM;
    const BITMAPINFOHEADER* in = job->lpbiInput;
    const BITMAPINFOHEADER* out = job->lpbiOutput;
    if (!PairAccepted(in, out) || !job->lpInput || !job->lpOutput) return ICERR_BADFORMAT;

    LONG width = in->biWidth;
    LONG height = std::labs(in->biHeight);
    DWORD srcStride = static_cast<DWORD>(width) * 2;
    // The caller's sizes may be 0 ("whole frame"); a smaller size means a short frame.
    if (in->biSizeImage && in->biSizeImage < srcStride * static_cast<DWORD>(height)) return ICERR_BADSIZE;
    DWORD dstStride = DibStride(width, out->biBitCount);
    if (out->biSizeImage && out->biSizeImage < dstStride * static_cast<DWORD>(height)) return ICERR_BADSIZE;

    // UYVY rows come top first whatever the sign of biHeight; RGB with a positive
    // height is stored bottom-up.
    bool bottomUp = out->biHeight > 0;
    if (!picture::UyvyToRgb(static_cast<const uint8_t*>(job->lpInput), srcStride,
                            static_cast<uint8_t*>(job->lpOutput), dstStride, width, height,
                            out->biBitCount / 8, bottomUp))
        return ICERR_BADFORMAT;
    return ICERR_OK;
}
