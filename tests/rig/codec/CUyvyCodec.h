// A Video for Windows decompressor from UYVY to 24- or 32-bit RGB (BT.601,
// limited range), so the platform's AVI Decompressor can take the stand-in
// board's picture. One object per open driver instance.
#pragma once
#include <windows.h>
#include <vfw.h>

class CUyvyCodec {
public:
    virtual ~CUyvyCodec() = default;

    static bool InputAccepted(const BITMAPINFOHEADER* in);
    static bool PairAccepted(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);

    LRESULT GetInfo(ICINFO* info, DWORD size) const;
    LRESULT Query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const;
    LRESULT GetFormat(const BITMAPINFO* in, BITMAPINFO* out) const;
    LRESULT Begin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
    LRESULT Decompress(const ICDECOMPRESS* job, DWORD size) const;
    LRESULT End();

private:
    bool begun_ = false;
};
