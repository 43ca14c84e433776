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

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION dir)
{
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Put()))) return nullptr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir) return pin;
    }
    return nullptr;
}

}  // namespace peers
