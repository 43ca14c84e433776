// __uuidof for the DirectShow interfaces whose platform headers declare no UUID
// (ComPtr::QueryTo takes the IID from the type). Each maps to the IID_ constant of
// the import library, so no identifier is written out here. A link error naming
// __mingw_uuidof<ISomething> means an interface is missing from this list.
#pragma once
#include <strmif.h>
#include <control.h>

#define VIRESKA_UUIDOF_FROM_IID(I)         \
    template <>                            \
    inline const GUID& __mingw_uuidof<I>() \
    {                                      \
        return IID_##I;                    \
    }

VIRESKA_UUIDOF_FROM_IID(IAMVfwCompressDialogs)
VIRESKA_UUIDOF_FROM_IID(IBasicAudio)
VIRESKA_UUIDOF_FROM_IID(IBasicVideo)
VIRESKA_UUIDOF_FROM_IID(IVideoWindow)
VIRESKA_UUIDOF_FROM_IID(IMediaEvent)
VIRESKA_UUIDOF_FROM_IID(IMediaEventEx)
VIRESKA_UUIDOF_FROM_IID(IMediaPosition)
VIRESKA_UUIDOF_FROM_IID(IVMRFilterConfig)
VIRESKA_UUIDOF_FROM_IID(IVMRWindowlessControl)

#undef VIRESKA_UUIDOF_FROM_IID
