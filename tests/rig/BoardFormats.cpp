/*
 * Builds and checks the media types of a board that delivers UYVY or HDYC. Capability and
 * DefaultFormat make types from the size table, while Resolve tests a caller's request against the
 * size and duration tables and writes the type that would be in force. The hdyc flag picks subtype
 * and FourCC through a pair of helpers, so the two agree. No state is kept between calls.
 */
#include "BoardFormats.h"

namespace board {
namespace {

const GUID& BoardSubtype(bool hdyc)
{
    return hdyc ? video::SubtypeHdyc : MEDIASUBTYPE_UYVY;
}
DWORD BoardFourcc(bool hdyc)
{
    return hdyc ? video::FourccHdyc : video::FourccUyvy;
}

constexpr int SizeCount = sizeof(Sizes) / sizeof(Sizes[0]);

REFERENCE_TIME SizeDefaultDuration(const FrameSize& s)
{
    // 1280 x 720 is offered at 59.94 fps, the other sizes at 29.97.
    return s.height == 720 ? 166833 : DefaultDuration;
}

bool IsListedSize(LONG w, LONG h)
{
    for (const FrameSize& s : Sizes)
        if (s.width == w && s.height == h) return true;
    return false;
}

bool IsListedDuration(REFERENCE_TIME d)
{
    for (REFERENCE_TIME listed : Durations)
        if (listed == d) return true;
    return false;
}

void FillCaps(const FrameSize& s, const CMediaType& mt, VIDEO_STREAM_CONFIG_CAPS* caps)
{
    ZeroMemory(caps, sizeof *caps);
    caps->guid = FORMAT_VideoInfo;
    caps->InputSize = {s.width, s.height};
    caps->MinCroppingSize = caps->MaxCroppingSize = caps->InputSize;
    caps->CropGranularityX = caps->CropGranularityY = 1;
    caps->CropAlignX = caps->CropAlignY = 1;
    caps->MinOutputSize = caps->MaxOutputSize = caps->InputSize;
    // The shortest and longest entries of Durations; keep them in step with that table.
    caps->MinFrameInterval = 166666;
    caps->MaxFrameInterval = 417083;
    // Bits in one frame: 1920 x 1080 x 2 bytes x 8 = 33177600. Times 60 that is 1990656000, which
    // still fits a LONG; a larger size might not.
    LONG bits = static_cast<LONG>(mt.VideoInfo()->bmiHeader.biSizeImage) * 8;
    caps->MinBitsPerSecond = static_cast<LONG>(bits * 24LL);
    caps->MaxBitsPerSecond = static_cast<LONG>(bits * 60LL);
}

}  // namespace

int CapabilityCount()
{
    return 1 + SizeCount;
}

HRESULT Capability(int index, bool hdyc, CMediaType* mt, VIDEO_STREAM_CONFIG_CAPS* caps)
{
    if (index < 0 || index >= CapabilityCount()) return S_FALSE;
    // Index 0 borrows the first size for the YUY2 entry, so the rest shift by one: index 1 is
    // Sizes[0], index 5 is Sizes[4].
    FrameSize s = index == 0 ? Sizes[0] : Sizes[index - 1];
    HRESULT hr = index == 0 ? mt->SetVideoInfo(MEDIASUBTYPE_YUY2, s.width, s.height, video::PackedBitCount,
                                               video::FourccYuy2, DefaultDuration)
                            : mt->SetVideoInfo(BoardSubtype(hdyc), s.width, s.height, 16, BoardFourcc(hdyc),
                                               SizeDefaultDuration(s));
    if (FAILED(hr)) return hr;
    FillCaps(s, *mt, caps);
    return S_OK;
}

HRESULT DefaultFormat(bool hdyc, CMediaType* mt)
{
    return mt->SetVideoInfo(BoardSubtype(hdyc), Sizes[0].width, Sizes[0].height, 16, BoardFourcc(hdyc),
                            DefaultDuration);
}

HRESULT Resolve(const AM_MEDIA_TYPE* req, bool hdyc, bool answer486, CMediaType* inForce, bool hdycInForce)
{
    if (!req) return VFW_E_INVALIDMEDIATYPE;
    // HDYC passes on a UYVY board only while hdycInForce is set.
    const bool asHdyc = hdycInForce && req->subtype == video::SubtypeHdyc;
    if (req->majortype != MEDIATYPE_Video || (req->subtype != BoardSubtype(hdyc) && !asHdyc) ||
        req->formattype != FORMAT_VideoInfo || req->cbFormat < sizeof(VIDEOINFOHEADER) || !req->pbFormat)
        return VFW_E_INVALIDMEDIATYPE;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(req->pbFormat);
    const BITMAPINFOHEADER& bih = vih->bmiHeader;
    if (bih.biBitCount != 16 && bih.biBitCount != 0) return VFW_E_INVALIDMEDIATYPE;
    // The FourCC must match the subtype that was asked for, not merely be one the board knows.
    if (bih.biCompression != (asHdyc ? video::FourccHdyc : BoardFourcc(hdyc))) return VFW_E_INVALIDMEDIATYPE;
    LONG w = bih.biWidth, h = bih.biHeight;
    // The match is exact, so a negative (top-down) height is refused.
    if (!IsListedSize(w, h)) return VFW_E_INVALIDMEDIATYPE;
    REFERENCE_TIME d = vih->AvgTimePerFrame == 0 ? DefaultDuration : vih->AvgTimePerFrame;
    if (!IsListedDuration(d)) return VFW_E_INVALIDMEDIATYPE;
    // Swapped after the checks, so the caller's own size is what gets validated.
    if (answer486 && w == 640 && h == 480) {
        w = 720;
        h = 486;
    }
    // With hdycInForce even an accepted UYVY request comes out as HDYC.
    const bool outHdyc = hdyc || hdycInForce;
    return inForce->SetVideoInfo(BoardSubtype(outHdyc), w, h, video::PackedBitCount, BoardFourcc(outHdyc), d);
}

}  // namespace board
