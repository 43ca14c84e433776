#include "PeerMedia.h"

#include "common/HResult.h"
#include "common/VideoFormat.h"

namespace peers {

CMediaType VideoType(const GUID& subtype, DWORD fourcc, LONG width, LONG height, REFERENCE_TIME frameTime)
{
    CMediaType mt;
    Ignore(mt.SetVideoInfo(subtype, width, height, 16, fourcc, frameTime));
    return mt;
}

CMediaType UyvyType(LONG width, LONG height, REFERENCE_TIME frameTime)
{
    return VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, width, height, frameTime);
}

}  // namespace peers
