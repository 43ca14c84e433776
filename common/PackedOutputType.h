// The output types a filter that writes packed 4:2:2 frames as UYVY rows can
// take for frames of a given input: what it writes must be what the type says,
// at connection and when a renderer proposes another type (QueryAccept) and
// then attaches it to a buffer.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <uuids.h>
#include <climits>
#include <cstdlib>

namespace video {

// UYVY in a VIDEOINFOHEADER, rows at least as long as the input's (a renderer's
// stride), as many rows, and the picture at the start of the buffer: rcTarget
// empty or the whole input frame. A filter that fills rows of the input's width
// at the output's stride then writes exactly that picture.
inline bool IsWholeUyvyOutput(const VIDEOINFOHEADER& in, const AM_MEDIA_TYPE& out)
{
    if (out.subtype != MEDIASUBTYPE_UYVY || out.formattype != FORMAT_VideoInfo || !out.pbFormat ||
        out.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    const VIDEOINFOHEADER& vout = *reinterpret_cast<const VIDEOINFOHEADER*>(out.pbFormat);
    const LONG width = in.bmiHeader.biWidth;
    if (in.bmiHeader.biHeight == LONG_MIN || vout.bmiHeader.biHeight == LONG_MIN) return false;
    const LONG rows = std::labs(in.bmiHeader.biHeight);
    if (vout.bmiHeader.biWidth < width || std::labs(vout.bmiHeader.biHeight) != rows) return false;
    const RECT& target = vout.rcTarget;
    if (target.left != 0 || target.top != 0) return false;
    return (target.right == 0 && target.bottom == 0) || (target.right == width && target.bottom == rows);
}

}  // namespace video
