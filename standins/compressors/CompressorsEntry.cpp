// Compressors.dll: the factory table, the four exports and the registration of
// the test rig's compressors in the video and audio compressor categories, and
// of one entry in each category that names no COM class (it cannot be bound).
#include "CImaAdpcmFilter.h"
#include "CMjpegFilter.h"
#include "CMjpegPage.h"
#include "CVfwMjpegFilter.h"
#include "CompressorIds.h"
#include "DllExports.h"
#include "Streaming.h"
#include "common/HResult.h"

namespace {

using namespace standins;

const REGPINTYPES VideoIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}, {&MEDIATYPE_Video, &video::SubtypeHdyc}};
const REGPINTYPES VideoOut[] = {{&MEDIATYPE_Video, &SubtypeMjpg}};
const REGPINTYPES AudioIn[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGPINTYPES AudioOut[] = {{&MEDIATYPE_Audio, &SubtypeImaAdpcm}};
const PinSetup VideoPins[] = {
    {L"Input", false, false, false, false, nullptr, nullptr, 2, VideoIn, nullptr},
    {L"Output", false, true, false, false, nullptr, nullptr, 1, VideoOut, nullptr},
};
const PinSetup AudioPins[] = {
    {L"Input", false, false, false, false, nullptr, nullptr, 1, AudioIn, nullptr},
    {L"Output", false, true, false, false, nullptr, nullptr, 1, AudioOut, nullptr},
};

// Compressors are chosen by the program, never by intelligent connect.
const FilterSetup MjpegSetup = {&MjpegFilterClsid, MjpegFilterName, MERIT_DO_NOT_USE, 2, VideoPins,
                                &CLSID_VideoCompressorCategory};
const FilterSetup VfwMjpegSetup = {&VfwMjpegFilterClsid, VfwMjpegFilterName, MERIT_DO_NOT_USE, 2, VideoPins,
                                   &CLSID_VideoCompressorCategory};
const FilterSetup ImaAdpcmSetup = {&ImaAdpcmFilterClsid, ImaAdpcmFilterName, MERIT_DO_NOT_USE, 2, AudioPins,
                                   &CLSID_AudioCompressorCategory};
const FilterSetup UnusableVideoSetup = {&UnusableVideoClsid, UnusableVideoName, MERIT_DO_NOT_USE, 2, VideoPins,
                                        &CLSID_VideoCompressorCategory};
const FilterSetup UnusableAudioSetup = {&UnusableAudioClsid, UnusableAudioName, MERIT_DO_NOT_USE, 2, AudioPins,
                                        &CLSID_AudioCompressorCategory};

const CFactoryTemplate Templates[] = {
    {MjpegFilterName, &MjpegFilterClsid, CMjpegFilter::Create, &MjpegSetup},
    {L"Stand-in Motion JPEG page", &MjpegPageClsid, CMjpegPage::Create, nullptr},
    {VfwMjpegFilterName, &VfwMjpegFilterClsid, CVfwMjpegFilter::Create, &VfwMjpegSetup},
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
