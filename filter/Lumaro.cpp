// Lumaro.dll: the factory table, the four exports and the registration data of the
// filter "Tamsel Lumaro".
#include "CLumaro.h"
#include "DllExports.h"

namespace {

const REGPINTYPES kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};

const PinSetup kPins[] = {
    {L"Input", false, false, false, false, nullptr, nullptr, 1, kVideoTypes, nullptr},
    {L"Output", false, true, false, false, nullptr, nullptr, 1, kVideoTypes, nullptr},
};

// Never picked by automatic graph building; the program adds it by class.
const FilterSetup kSetup = {&CLSID_Lumaro, L"Tamsel Lumaro", MERIT_DO_NOT_USE, 2, kPins, nullptr};

const CFactoryTemplate kTemplates[] = {{L"Tamsel Lumaro", &CLSID_Lumaro, CLumaro::Create, &kSetup}};
constexpr int kTemplateCount = sizeof(kTemplates) / sizeof(kTemplates[0]);

}  // namespace

STREAMING_DLL_EXPORTS(kTemplates, kTemplateCount)
