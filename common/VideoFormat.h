// Facts of the video formats that the program, the filters, the stand-ins and the
// streaming layer share: the packed 4:2:2 subtypes and their FOURCCs, and the row
// length of a picture (picture/RowBytes.h).
#pragma once
#include "picture/RowBytes.h"
#include <windows.h>

namespace video {

constexpr DWORD Fourcc(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

constexpr DWORD FourccUyvy = Fourcc('U', 'Y', 'V', 'Y');
constexpr DWORD FourccHdyc = Fourcc('H', 'D', 'Y', 'C');
constexpr DWORD FourccYuy2 = Fourcc('Y', 'U', 'Y', '2');

// {43594448-0000-0010-8000-00AA00389B71}, the FOURCC GUID of "HDYC", which the
// platform headers do not name: the bytes of UYVY (U Y0 V Y1), BT.709 colours.
constexpr GUID SubtypeHdyc = {0x43594448, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Bits a pixel of the packed 4:2:2 formats.
constexpr WORD PackedBitCount = 16;

using picture::DibRowBytes;
using picture::PackedRowBytes;

}  // namespace video
