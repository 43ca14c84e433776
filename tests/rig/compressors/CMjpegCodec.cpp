/*
 * Implements the compressor side of a Video for Windows codec, turning packed 4:2:2 frames into
 * Motion JPEG. InputAccepted and PairAccepted are the shared gate: the format, size and compress
 * calls go through them, so a pair that Query accepts also passes the format test in Compress. The
 * encoder object holds the quality, which the configuration dialog and SetState change and later
 * Compress calls use.
 */
#include "CMjpegCodec.h"
#include "CompressorIds.h"
#include "CompressorsRes.h"

#include <cstdlib>

namespace {

// At 16 bits per pixel the largest frame is 8192 * 8192 * 2 = 134217728 bytes, well within a
// DWORD.
constexpr LONG MaxSide = 8192;

// Looks the module up by the address of a function inside it, which finds the driver's DLL and not
// the host program; the dialog template is loaded from there. The reference count is left alone,
// so the handle must not be freed.
HMODULE CodecModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CodecModule), &module);
    return module;
}

// The state block of ICM_GETSTATE / ICM_SETSTATE.
struct CodecState {
    DWORD quality;
};

}  // namespace

// Width must be even because two neighbouring pixels share one pair of chroma samples. Either sign
// of the height is accepted.
bool CMjpegCodec::InputAccepted(const BITMAPINFOHEADER* in)
{
    return in && in->biSize >= sizeof(BITMAPINFOHEADER) &&
           (in->biCompression == video::FourccUyvy || in->biCompression == video::FourccHdyc) &&
           in->biBitCount == 16 && in->biWidth >= 2 && in->biWidth <= MaxSide && (in->biWidth & 1) == 0 &&
           in->biHeight != 0 && std::labs(in->biHeight) <= MaxSide;
}

bool CMjpegCodec::PairAccepted(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    if (!InputAccepted(in) || !out || out->biSize < sizeof(BITMAPINFOHEADER)) return false;
    return out->biCompression == standins::FourccMjpg && out->biWidth == in->biWidth &&
           std::labs(out->biHeight) == std::labs(in->biHeight);
}

LRESULT CMjpegCodec::GetInfo(ICINFO* info, DWORD size) const
{
    if (!info) return sizeof(ICINFO);
    if (size < sizeof(ICINFO)) return 0;
    ZeroMemory(info, sizeof(ICINFO));
    info->dwSize = sizeof(ICINFO);
    info->fccType = ICTYPE_VIDEO;
    info->fccHandler = standins::FourccMjpg;
    info->dwFlags = VIDCF_QUALITY;
    info->dwVersion = 1;
    info->dwVersionICM = ICVERSION;
    lstrcpynW(info->szName, L"MJPG", 16);
    lstrcpynW(info->szDescription, L"Stand-in Motion JPEG codec", 128);
    return sizeof(ICINFO);
}

// A null output asks whether the input can be compressed at all.
LRESULT CMjpegCodec::Query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const
{
    if (!InputAccepted(in)) return ICERR_BADFORMAT;
    if (out && !PairAccepted(in, out)) return ICERR_BADFORMAT;
    return ICERR_OK;
}

// With no output buffer the return value is the header size the caller must provide; otherwise it
// is a status code.
LRESULT CMjpegCodec::GetFormat(const BITMAPINFO* in, BITMAPINFO* out) const
{
    if (!in || !InputAccepted(&in->bmiHeader)) return ICERR_BADFORMAT;
    if (!out) return sizeof(BITMAPINFOHEADER);
    BITMAPINFOHEADER& o = out->bmiHeader;
    ZeroMemory(&o, sizeof o);
    o.biSize = sizeof(BITMAPINFOHEADER);
    o.biWidth = in->bmiHeader.biWidth;
    o.biHeight = std::labs(in->bmiHeader.biHeight);
    o.biPlanes = 1;
    o.biBitCount = 24;
    o.biCompression = standins::FourccMjpg;
    // An upper bound, as the compressed length is not known before encoding. GetSize reports the
    // same figure.
    o.biSizeImage = static_cast<DWORD>(CMjpegEncoder::MaxFrameBytes(o.biWidth, o.biHeight));
    return ICERR_OK;
}

// The result is a byte count, so an unusable input gives 0 and not an error code.
LRESULT CMjpegCodec::GetSize(const BITMAPINFO* in) const
{
    if (!in || !InputAccepted(&in->bmiHeader)) return 0;
    return static_cast<LRESULT>(
        CMjpegEncoder::MaxFrameBytes(in->bmiHeader.biWidth, std::labs(in->bmiHeader.biHeight)));
}

LRESULT CMjpegCodec::Compress(ICCOMPRESS* job, DWORD size)
{
    if (!job || size < sizeof(ICCOMPRESS)) return ICERR_BADPARAM;
    BITMAPINFOHEADER* in = job->lpbiInput;
    BITMAPINFOHEADER* out = job->lpbiOutput;
    if (!PairAccepted(in, out) || !job->lpInput || !job->lpOutput) return ICERR_BADFORMAT;
    const size_t stride = static_cast<size_t>(video::PackedRowBytes(in->biWidth));
    const size_t rows = static_cast<size_t>(std::labs(in->biHeight));
    // A caller's size 0 means "the whole frame"; a smaller one is a short frame.
    if (in->biSizeImage && in->biSizeImage < stride * rows) return ICERR_BADSIZE;
    // On entry the output's biSizeImage is the room in lpOutput, and 0 means the buffer holds the
    // worst case that GetSize reports. On success the field is overwritten with the frame's real
    // length.
    size_t capacity = out->biSizeImage ? out->biSizeImage
                                       : CMjpegEncoder::MaxFrameBytes(in->biWidth, static_cast<int>(rows));
    const size_t written =
        encoder_.Encode(static_cast<const uint8_t*>(job->lpInput), stride, in->biWidth,
                        static_cast<int>(rows), static_cast<uint8_t*>(job->lpOutput), capacity);
    if (written == 0) return ICERR_BADSIZE;
    out->biSizeImage = static_cast<DWORD>(written);
    // Motion JPEG frames do not refer to each other, so each one is a key frame. Both result
    // pointers are optional.
    if (job->lpdwFlags) *job->lpdwFlags = AVIIF_KEYFRAME;
    if (job->lpckid) *job->lpckid = MAKEAVICKID(cktypeDIBcompressed, 0);
    return ICERR_OK;
}

// The dialog is modal, so this object outlives the pointer passed to it. The result does not tell
// OK from Cancel.
LRESULT CMjpegCodec::Configure(HWND parent)
{
    if (parent == reinterpret_cast<HWND>(-1)) return ICERR_OK;  // the dialog exists
    DialogBoxParamW(CodecModule(), MAKEINTRESOURCEW(IDD_CODEC_CONFIG), parent, ConfigProc,
                    reinterpret_cast<LPARAM>(this));
    return ICERR_OK;
}

LRESULT CMjpegCodec::About(HWND parent)
{
    if (parent == reinterpret_cast<HWND>(-1)) return ICERR_OK;
    MessageBoxW(parent, L"Motion JPEG compressor of the test rig", L"Stand-in Motion JPEG codec", MB_OK);
    return ICERR_OK;
}

// Returns the number of bytes needed when state is null, and the number written on success.
LRESULT CMjpegCodec::GetState(void* state, DWORD size) const
{
    if (!state) return sizeof(CodecState);
    if (size < sizeof(CodecState)) return ICERR_BADSIZE;
    static_cast<CodecState*>(state)->quality = static_cast<DWORD>(encoder_.Quality());
    return sizeof(CodecState);
}

// Returns the bytes consumed. A null state therefore gives 0 although the quality was reset, while
// a short block gives 0 and changes nothing.
LRESULT CMjpegCodec::SetState(const void* state, DWORD size)
{
    // No state: back to the defaults.
    if (!state) {
        encoder_.SetQuality(CMjpegEncoder::DefaultQuality);
        return 0;
    }
    if (size < sizeof(CodecState)) return 0;
    encoder_.SetQuality(static_cast<int>(static_cast<const CodecState*>(state)->quality));
    return sizeof(CodecState);
}

INT_PTR CALLBACK CMjpegCodec::ConfigProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, since some messages arrive before it; that
    // case takes the codec from lParam instead.
    auto* codec = reinterpret_cast<CMjpegCodec*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        codec = reinterpret_cast<CMjpegCodec*>(lParam);
        SetDlgItemInt(hwnd, IDC_QUALITY, static_cast<UINT>(codec->encoder_.Quality()), FALSE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            BOOL ok = FALSE;
            const UINT value = GetDlgItemInt(hwnd, IDC_QUALITY, &ok, FALSE);
            // An empty, non-numeric or out-of-range entry leaves the old quality in place, and the
            // dialog closes all the same.
            if (ok && value >= CMjpegEncoder::MinQuality && value <= CMjpegEncoder::MaxQuality)
                codec->encoder_.SetQuality(static_cast<int>(value));
            EndDialog(hwnd, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
