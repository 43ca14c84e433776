// Compressors.dll: the factory table, the four exports and the registration of
// the test rig's compressors in the video and audio compressor categories, and
// of one entry in each category that names no COM class (it cannot be bound).
#include "CImaAdpcmFilter.h"
#include "CMjpegFilter.h"
#include "CMjpegPage.h"
#include "CRepackFilter.h"
#include "CRepackedMjpegFilter.h"
#include "CVfwMjpegFilter.h"
#include "CompressorIds.h"
#include "DllExports.h"
#include "Streaming.h"
#include "common/HResult.h"

namespace {

using namespace standins;

const REGPINTYPES VideoIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},
                               {&MEDIATYPE_Video, &video::SubtypeHdyc}};
const REGPINTYPES RepackedIn[] = {{&MEDIATYPE_Video, &SubtypeRepacked}};
const REGPINTYPES VideoOut[] = {{&MEDIATYPE_Video, &SubtypeMjpg}};
const REGPINTYPES AudioIn[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGPINTYPES AudioOut[] = {{&MEDIATYPE_Audio, &SubtypeImaAdpcm}};
const PinSetup VideoPins[] = {
    PinSetup::Input(L"Input", VideoIn),
    PinSetup::Output(L"Output", VideoOut),
};
const PinSetup RepackedPins[] = {
    PinSetup::Input(L"Input", RepackedIn),
    PinSetup::Output(L"Output", VideoOut),
};
const PinSetup AudioPins[] = {
    PinSetup::Input(L"Input", AudioIn),
    PinSetup::Output(L"Output", AudioOut),
};

// Compressors are chosen by the program, never by intelligent connect.
const FilterSetup MjpegSetup =
    FilterSetup::Of(&MjpegFilterClsid, MjpegFilterName, MERIT_DO_NOT_USE, VideoPins)
        .InCategory(&CLSID_VideoCompressorCategory);
const FilterSetup VfwMjpegSetup =
    FilterSetup::Of(&VfwMjpegFilterClsid, VfwMjpegFilterName, MERIT_DO_NOT_USE, VideoPins)
        .InCategory(&CLSID_VideoCompressorCategory);
const FilterSetup RepackedMjpegSetup =
    FilterSetup::Of(&RepackedMjpegClsid, RepackedMjpegName, MERIT_DO_NOT_USE, RepackedPins)
        .InCategory(&CLSID_VideoCompressorCategory);
const FilterSetup ImaAdpcmSetup =
    FilterSetup::Of(&ImaAdpcmFilterClsid, ImaAdpcmFilterName, MERIT_DO_NOT_USE, AudioPins)
        .InCategory(&CLSID_AudioCompressorCategory);
const FilterSetup UnusableVideoSetup =
    FilterSetup::Of(&UnusableVideoClsid, UnusableVideoName, MERIT_DO_NOT_USE, VideoPins)
        .InCategory(&CLSID_VideoCompressorCategory);
const FilterSetup UnusableAudioSetup =
    FilterSetup::Of(&UnusableAudioClsid, UnusableAudioName, MERIT_DO_NOT_USE, AudioPins)
        .InCategory(&CLSID_AudioCompressorCategory);

const CFactoryTemplate Templates[] = {
    {MjpegFilterName, &MjpegFilterClsid, CMjpegFilter::Create, &MjpegSetup},
    {L"Stand-in Motion JPEG page", &MjpegPageClsid, CMjpegPage::Create, nullptr},
    {VfwMjpegFilterName, &VfwMjpegFilterClsid, CVfwMjpegFilter::Create, &VfwMjpegSetup},
    {RepackedMjpegName, &RepackedMjpegClsid, CRepackedMjpegFilter::Create, &RepackedMjpegSetup},
    // A COM class only: the test that needs the converter enters it in the
    // filter mapper for its own run, so no other graph meets it.
    {RepackerName, &RepackerClsid, CRepackFilter::Create, nullptr},
    {ImaAdpcmFilterName, &ImaAdpcmFilterClsid, CImaAdpcmFilter::Create, &ImaAdpcmSetup},
};
constexpr int TemplateCount = sizeof(Templates) / sizeof(Templates[0]);

}  // namespace

STREAMING_CLASS_OBJECT_EXPORTS(Templates, TemplateCount)

STDAPI DllRegisterServer()
{
    RETURN_IF_FAILED(RegisterServer(Templates, TemplateCount, true));
    // Category entries only: no HKCR\CLSID key, so binding their monikers fails.
    RETURN_IF_FAILED(RegisterFilterSetup(UnusableVideoSetup, true));
    RETURN_IF_FAILED(RegisterFilterSetup(UnusableAudioSetup, true));
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    HRESULT hr = RegisterServer(Templates, TemplateCount, false);
    HRESULT hr2 = RegisterFilterSetup(UnusableVideoSetup, false);
    HRESULT hr3 = RegisterFilterSetup(UnusableAudioSetup, false);
    return FAILED(hr) ? hr : FAILED(hr2) ? hr2 : hr3;
}
