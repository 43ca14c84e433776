// Lumaro.dll: the factory table, the four exports and the registration data of the
// filter "Tamsel Lumaro".
#include "CLumaro.h"
#include "DllExports.h"

namespace {

const REGPINTYPES VideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};

const PinSetup Pins[] = {
    PinSetup::Input(L"Input", VideoTypes),
    PinSetup::Output(L"Output", VideoTypes),
};

// Never picked by automatic graph building; the program adds it by class.
const FilterSetup Setup = FilterSetup::Of(&CLSID_Lumaro, L"Tamsel Lumaro", MERIT_DO_NOT_USE, Pins);

const CFactoryTemplate Templates[] = {{L"Tamsel Lumaro", &CLSID_Lumaro, CLumaro::Create, &Setup}};
constexpr int TemplateCount = sizeof(Templates) / sizeof(Templates[0]);

}  // namespace

STREAMING_DLL_EXPORTS(Templates, TemplateCount)
