// TamselFilters.dll: the factory table, the four exports and the registration
// data of the three processing filters.
#include "CDeintFilter.h"
#include "CHWDeintFilter.h"
#include "CSmoothFilter.h"
#include "DllExports.h"
#include "ProcessingControls.h"
#include "Streaming.h"
#include "common/VideoFormat.h"

#include <new>

namespace {

const REGPINTYPES InputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},
                                  {&MEDIATYPE_Video, &video::SubtypeHdyc}};
const REGPINTYPES OutputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};
const PinSetup Pins[] = {
    PinSetup::Input(L"Input", InputTypes),
    PinSetup::Output(L"Output", OutputTypes),
};

// MERIT_DO_NOT_USE: the program puts these filters into its graph itself;
// intelligent connect must not pick them up on its own.
const FilterSetup DeintSetup = FilterSetup::Of(&CLSID_Deint, L"Tamsel Deint", MERIT_DO_NOT_USE, Pins);
const FilterSetup SmoothSetup = FilterSetup::Of(&CLSID_Smooth, L"Tamsel Smooth", MERIT_DO_NOT_USE, Pins);
const FilterSetup HWDeintSetup = FilterSetup::Of(&CLSID_HWDeint, L"HWDeint", MERIT_DO_NOT_USE, Pins);

template <class T>
CUnknown* Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) T(outer, hr);
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

const CFactoryTemplate Templates[] = {
    {L"Tamsel Deint", &CLSID_Deint, Create<CDeintFilter>, &DeintSetup},
    {L"Tamsel Smooth", &CLSID_Smooth, Create<CSmoothFilter>, &SmoothSetup},
    {L"HWDeint", &CLSID_HWDeint, Create<CHWDeintFilter>, &HWDeintSetup},
};
const int TemplateCount = sizeof(Templates) / sizeof(Templates[0]);

}  // namespace

STREAMING_DLL_EXPORTS(Templates, TemplateCount)
