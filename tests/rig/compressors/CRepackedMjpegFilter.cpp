#include "CRepackedMjpegFilter.h"
#include "common/HResult.h"

#include <new>

CUnknown* CRepackedMjpegFilter::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) CRepackedMjpegFilter(outer);
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

CRepackedMjpegFilter::CRepackedMjpegFilter(IUnknown* outer)
    : CMjpegFilter("Stand-in Motion JPEG (repacked input)", outer, standins::RepackedMjpegClsid)
{}

// The repacked subtype only; its bytes are UYVY's, so the rest of the check is the UYVY one.
HRESULT CRepackedMjpegFilter::CheckInputType(const CMediaType* in)
{
    RETURN_HR_IF(E_POINTER, !in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, in->subtype != standins::SubtypeRepacked);
    CMediaType asUyvy;
    RETURN_IF_FAILED(asUyvy.Set(*in));
    asUyvy.SetSubtype(&MEDIASUBTYPE_UYVY);
    return CMjpegFilter::CheckInputType(&asUyvy);
}
