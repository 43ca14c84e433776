// StandIns.dll: the factory table, the four exports and the registration of the
// test rig's boards, audio devices and Infinite Pin Tee. Which boards and audio
// devices are listed comes from the test configuration at registration time.
#include "CAudioCapture.h"
#include "CCaptureFilter.h"
#include "CInfTee.h"
#include "CSmartTee.h"
#include "CTestRigConfig.h"
#include "DllExports.h"
#include "StandInIds.h"
#include "Streaming.h"
#include "common/HResult.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using standins::MaxAudioDevices;
using standins::MaxBoards;

template <int I>
CUnknown* CreateBoard(IUnknown* outer, HRESULT* hr)
{
    return CCaptureFilter::Create(I, outer, hr);
}
template <int I>
CUnknown* CreateAudio(IUnknown* outer, HRESULT* hr)
{
    return CAudioCapture::Create(I, outer, hr);
}

template <int... I>
constexpr std::array<CreateInstanceFn, sizeof...(I)> BoardMakers(std::integer_sequence<int, I...>)
{
    return {CreateBoard<I>...};
}
template <int... I>
constexpr std::array<CreateInstanceFn, sizeof...(I)> AudioMakers(std::integer_sequence<int, I...>)
{
    return {CreateAudio<I>...};
}

const REGPINTYPES VideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};
const REGPINTYPES AudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGPINTYPES AnyType[] = {{&GUID_NULL, &GUID_NULL}};
const PinSetup BoardPins[] = {
    PinSetup::Output(L"Capture", VideoTypes).InCategory(&PIN_CATEGORY_CAPTURE),
};
const PinSetup AudioPins[] = {
    PinSetup::Output(L"Capture", AudioTypes).InCategory(&PIN_CATEGORY_CAPTURE),
};
const PinSetup TeePins[] = {
    PinSetup::Input(L"Input", AnyType),
    PinSetup::Output(L"Output", AnyType).Many(),
};
const FilterSetup TeeSetup =
    FilterSetup::Of(&standins::InfTeeClsid, L"Infinite Pin Tee Filter", MERIT_DO_NOT_USE, TeePins);
const PinSetup SmartTeePins[] = {
    PinSetup::Input(L"Input", AnyType),
    PinSetup::Output(L"Capture", AnyType).InCategory(&PIN_CATEGORY_CAPTURE),
    PinSetup::Output(L"Preview", AnyType).InCategory(&PIN_CATEGORY_PREVIEW),
};
const FilterSetup SmartTeeSetup =
    FilterSetup::Of(&CLSID_SmartTee, L"Smart Tee", MERIT_DO_NOT_USE, SmartTeePins);

struct Table {
    CLSID boardIds[MaxBoards];
    CLSID audioIds[MaxAudioDevices];
    std::vector<CFactoryTemplate> all;  // boards, audio devices, the Smart Tee, the Infinite Pin Tee last

    Table()
    {
        auto boards = BoardMakers(std::make_integer_sequence<int, MaxBoards>{});
        auto audio = AudioMakers(std::make_integer_sequence<int, MaxAudioDevices>{});
        for (int i = 0; i < MaxBoards; ++i) {
            boardIds[i] = standins::BoardClsid(i);
            all.push_back({L"Stand-in HD capture board", &boardIds[i], boards[i], nullptr});
        }
        for (int i = 0; i < MaxAudioDevices; ++i) {
            audioIds[i] = standins::AudioClsid(i);
            all.push_back({L"Stand-in audio capture", &audioIds[i], audio[i], nullptr});
        }
        // Always ours in the test prefix: Wine's Smart Tee sends the preview on the
        // capture thread, so a slow renderer makes the board drop frames.
        all.push_back({L"Smart Tee", &CLSID_SmartTee, CSmartTee::Create, &SmartTeeSetup});
        all.push_back({L"Infinite Pin Tee Filter", &standins::InfTeeClsid, CInfTee::Create, &TeeSetup});
    }
};

const Table& Templates()
{
    static const Table table;
    return table;
}

// The platform's Infinite Pin Tee, when it has one, stays; ours is registered
// only where none is, or where ours is.
bool TeeIsOursOrMissing()
{
    wchar_t key[80] = L"CLSID\\";
    StringFromGUID2(standins::InfTeeClsid, key + 6, 40);
    wcscat(key, L"\\InprocServer32");
    wchar_t path[MAX_PATH + 1] = {};
    LONG size = sizeof(path) - sizeof(wchar_t);
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key, path, &size) != ERROR_SUCCESS || !path[0]) return true;
    wchar_t own[MAX_PATH + 1] = {};
    GetModuleFileNameW(ThisModule(), own, MAX_PATH);
    return _wcsicmp(path, own) == 0;
}

FilterSetup DeviceSetup(const CLSID* clsid, const wchar_t* name, const PinSetup (&pins)[1],
                        const CLSID* category)
{
    return FilterSetup::Of(clsid, name, MERIT_DO_NOT_USE, pins).InCategory(category);
}

// Removes every board and audio device from the device categories.
HRESULT UnlistDevices()
{
    const Table& t = Templates();
    HRESULT result = S_OK;
    for (int i = 0; i < MaxBoards; ++i) {
        HRESULT hr = RegisterFilterSetup(
            DeviceSetup(&t.boardIds[i], L"", BoardPins, &CLSID_VideoInputDeviceCategory), false);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    for (int i = 0; i < MaxAudioDevices; ++i) {
        HRESULT hr = RegisterFilterSetup(
            DeviceSetup(&t.audioIds[i], L"", AudioPins, &CLSID_AudioInputDeviceCategory), false);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

}  // namespace

STREAMING_CLASS_OBJECT_EXPORTS(Templates().all.data(), static_cast<int>(Templates().all.size()))

STDAPI DllRegisterServer()
{
    const Table& t = Templates();
    CTestRigConfig config = CTestRigConfig::Load();
    RETURN_IF_FAILED(UnlistDevices());
    bool tee = TeeIsOursOrMissing();
    int count = static_cast<int>(t.all.size()) - (tee ? 0 : 1);
    RETURN_IF_FAILED(RegisterServer(t.all.data(), count, true));

    for (int i = 0; i < config.BoardCount(); ++i) {
        std::wstring name = config.Board(i).name;
        RETURN_IF_FAILED(RegisterFilterSetup(
            DeviceSetup(&t.boardIds[i], name.c_str(), BoardPins, &CLSID_VideoInputDeviceCategory), true));
    }
    const auto& audio = config.AudioDevices();
    for (size_t i = 0; i < audio.size(); ++i) {
        RETURN_IF_FAILED(RegisterFilterSetup(
            DeviceSetup(&t.audioIds[i], audio[i].name.c_str(), AudioPins, &CLSID_AudioInputDeviceCategory),
            true));
    }
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    const Table& t = Templates();
    HRESULT hr = UnlistDevices();
    int count = static_cast<int>(t.all.size()) - (TeeIsOursOrMissing() ? 0 : 1);
    HRESULT hr2 = RegisterServer(t.all.data(), count, false);
    return FAILED(hr) ? hr : hr2;
}
