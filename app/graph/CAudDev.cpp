#include "graph/CAudDev.h"
#include "graph/DeviceMonikers.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "common/Trace.h"
#include "common/Owners.h"
#include <mmreg.h>
#include <uuids.h>

namespace {

// Two capture filters of the board's own audio that are never offered.
bool IsSkippedDevice(const WCHAR* name)
{
    return lstrcmpW(name, L"MX A/D Audio Capture") == 0 ||
           lstrcmpW(name, L"MX A/D Audio Capture Secondary") == 0;
}

}  // namespace

CAudDev::CAudDev(IGraphBuilder* graph) : pMenu(CMenu::Instance())
{
    int listed = 0;  // devices listed so far: numbers the items and Devices
    ForEachDevice(CLSID_AudioInputDeviceCategory, [&](IMoniker* moniker, const DeviceName& name) {
        if (IsSkippedDevice(name.wide)) return;
        // Only nine items and Devices entries exist; further devices are skipped.
        if (listed == MaxDevices) return;
        // In front of the item made before: the newest stands on top, "使わない" stays last.
        pMenu->InsertItem(Cmd::AudDevNone + listed, Cmd::AudDevFirst + listed, name.narrow);
        CheckMenuItem(pMenu->PopupMenu, pMenu->AudDev, MF_BYCOMMAND | MF_CHECKED);
        ++listed;
        if (SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, Devices[listed].PutVoid())))
            TRACE_IF_FAILED(graph->AddFilter(Devices[listed].Get(), L"AudDev"));
    });
}

CAudDev::~CAudDev()
{
    for (auto& device : Devices) device.Release();
}

IBaseFilter* CAudDev::ChosenFilter() const
{
    int k = pMenu->AudDev - Cmd::AudDevNone;
    if (k < 1 || k > MaxDevices) return nullptr;
    return Devices[k].Get();
}

void CAudDev::ApplySampleRate(ICaptureGraphBuilder2* builder)
{
    const bool a441 = TrySampleRate(builder, 44100);
    const bool b48 = TrySampleRate(builder, 48000);
    pMenu->SetSampRateAvailability(a441, b48);
    // Probing left 48 kHz on a device that takes both; put the chosen rate back.
    if (pMenu->SampRate == Cmd::Samp441)
        TrySampleRate(builder, 44100);
    else if (pMenu->SampRate == Cmd::Samp48)
        TrySampleRate(builder, 48000);
}

bool CAudDev::TrySampleRate(ICaptureGraphBuilder2* builder, DWORD rate)
{
    IBaseFilter* device = ChosenFilter();
    if (!device) return false;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, device, IID_IAMStreamConfig,
                                      config.PutVoid())) ||
        !config)
        return false;
    UniqueMediaType mt;
    if (FAILED(config->GetFormat(mt.Put())) || !mt || !mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMATEX))
        return false;
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
    wfx->wFormatTag = WAVE_FORMAT_PCM;
    wfx->nChannels = 2;
    wfx->nSamplesPerSec = rate;
    wfx->nAvgBytesPerSec = rate * 4;
    wfx->nBlockAlign = 4;
    wfx->wBitsPerSample = 16;
    wfx->cbSize = 0;
    // Only S_OK counts as accepted; another success code does not.
    return config->SetFormat(mt.Get()) == S_OK;
}
