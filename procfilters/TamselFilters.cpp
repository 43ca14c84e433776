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

const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}, {&MEDIATYPE_Video, &video::SubtypeHdyc}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};
const PinSetup kPins[] = {
    {L"Input", false, false, false, false, nullptr, nullptr, 2, kInputTypes, nullptr},
    {L"Output", false, true, false, false, nullptr, nullptr, 1, kOutputTypes, nullptr},
};

// MERIT_DO_NOT_USE: the program puts these filters into its graph itself;
// intelligent connect must not pick them up on its own.
const FilterSetup kDeintSetup = {&CLSID_Deint, L"Tamsel Deint", MERIT_DO_NOT_USE, 2, kPins, nullptr};
const FilterSetup kSmoothSetup = {&CLSID_Smooth, L"Tamsel Smooth", MERIT_DO_NOT_USE, 2, kPins, nullptr};
const FilterSetup kHWDeintSetup = {&CLSID_HWDeint, L"HWDeint", MERIT_DO_NOT_USE, 2, kPins, nullptr};

template <class T>
CUnknown* Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) T(outer, hr);
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

const CFactoryTemplate kTemplates[] = {
    {L"Tamsel Deint", &CLSID_Deint, Create<CDeintFilter>, &kDeintSetup},
    {L"Tamsel Smooth", &CLSID_Smooth, Create<CSmoothFilter>, &kSmoothSetup},
    {L"HWDeint", &CLSID_HWDeint, Create<CHWDeintFilter>, &kHWDeintSetup},
};
const int kTemplateCount = sizeof(kTemplates) / sizeof(kTemplates[0]);

}  // namespace

STREAMING_DLL_EXPORTS(kTemplates, kTemplateCount)
