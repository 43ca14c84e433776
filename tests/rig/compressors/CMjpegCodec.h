// A Video for Windows compressor from UYVY (or HDYC) to Motion JPEG, with a
// configuration dialog for its quality and an about box. One object per open
// driver instance; the quality is the instance's state (ICM_GETSTATE/SETSTATE).
#pragma once
#include <windows.h>
#include <vfw.h>
#include "CMjpegEncoder.h"

class CMjpegCodec {
public:
    virtual ~CMjpegCodec() = default;

    static bool InputAccepted(const BITMAPINFOHEADER* in);
    static bool PairAccepted(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);

    LRESULT GetInfo(ICINFO* info, DWORD size) const;
    LRESULT Query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const;
    LRESULT GetFormat(const BITMAPINFO* in, BITMAPINFO* out) const;
    LRESULT GetSize(const BITMAPINFO* in) const;
    LRESULT Compress(ICCOMPRESS* job, DWORD size);
    // hwnd (LPARAM)-1 only asks whether the dialog exists.
    LRESULT Configure(HWND parent);
    LRESULT About(HWND parent);
    LRESULT GetState(void* state, DWORD size) const;
    LRESULT SetState(const void* state, DWORD size);

private:
    static INT_PTR CALLBACK ConfigProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    CMjpegEncoder encoder_;
};
