#include "graph/CCapDev.h"
#include "graph/DeviceMonikers.h"
#include "settings/CMenu.h"
#include "settings/IniPath.h"
#include "common/HResult.h"
#include "common/Owners.h"
#include "common/Trace.h"
#include "common/VideoFormat.h"
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

namespace {

const char* const ConnectorNames[14] = {
    "Tuner", "Composite", "SVideo", "RGB", "YRYBY",        "SerialDigital", "ParallelDigital",
    "SCSI",  "AUX",       "1394",   "USB", "VideoDecoder", "VideoEncoder",  "SCART",
};

constexpr long PhysConnAudioTuner = 0x1000;
constexpr long PhysConnAudioDecoder = 0x1009;
constexpr int VideoDecoderSlot = 11;  // ConnectorPin index of PhysConn_Video_VideoDecoder
constexpr int TunerSlot = 0;          // ConnectorPin index of PhysConn_Video_Tuner

bool DeviceEnabled(int position)
{
    char path[MAX_PATH];
    if (!IniPath("CapDevEna.ini", path)) return true;
    char key[32];
    wsprintfA(key, "CapDev%d", position);
    return GetPrivateProfileIntA("CapDevEna", key, 1, path) != 0;
}

// The frame size of a video format block (VIDEOINFOHEADER or VIDEOINFOHEADER2),
// whatever its subtype; false for anything else.
bool VideoSizeOf(const AM_MEDIA_TYPE* mt, LONG* width, LONG* height)
{
    if (!mt || !mt->pbFormat) return false;
    const BITMAPINFOHEADER* bih = nullptr;
    if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER))
        bih = &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
    else if (mt->formattype == FORMAT_VideoInfo2 && mt->cbFormat >= sizeof(VIDEOINFOHEADER2))
        bih = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat)->bmiHeader;
    if (!bih) return false;
    *width = bih->biWidth;
    *height = bih->biHeight;
    return true;
}

bool IsUyvyVideoInfo(const AM_MEDIA_TYPE* mt)
{
    return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_UYVY &&
           mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER) &&
           mt->pbFormat != nullptr;
}

void SetVideoFormat(AM_MEDIA_TYPE* mt, LONG width, LONG height, REFERENCE_TIME duration)
{
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->AvgTimePerFrame = duration;
    LONG h = height < 0 ? -height : height;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(video::DibRowBytes(width, vih->bmiHeader.biBitCount) * h);
}

}  // namespace

CCapDev::CCapDev(IGraphBuilder* graph) : pMenu(CMenu::Instance())
{
    ResetConnectorPins();
    int seen = 0;    // devices of the system so far: numbers the CapDevEna.ini keys
    int listed = 0;  // devices listed so far: numbers the items and Devices
    ForEachDevice(CLSID_VideoInputDeviceCategory, [&](IMoniker* moniker, const DeviceName& name) {
        ++seen;
        if (!DeviceEnabled(seen)) return;
        // Only nine items and Devices entries exist; further devices are skipped.
        if (listed == MaxDevices) return;
        pMenu->InsertItem(Cmd::CapDevNone + listed, Cmd::CapDevFirst + listed, name.narrow);
        DeleteMenu(pMenu->PopupMenu, Cmd::CapDevNone, MF_BYCOMMAND);
        CheckMenuItem(pMenu->PopupMenu, pMenu->CapDev, MF_BYCOMMAND | MF_CHECKED);
        ++listed;
        moniker->AddRef();
        Monikers[listed] = ComPtr<IMoniker>::Attach(moniker);
        if (SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, Devices[listed].PutVoid())))
            TRACE_IF_FAILED(graph->AddFilter(Devices[listed].Get(), L"CapDev"));
    });
}

CCapDev::~CCapDev()
{
    pTuner.Release();
    pCrossbar.Release();
    for (auto& device : Devices) device.Release();
    for (auto& moniker : Monikers) moniker.Release();
}

int CCapDev::IndexOf(IUnknown* filter) const
{
    if (!filter) return 0;
    ComPtr<IUnknown> wanted;
    if (FAILED(filter->QueryInterface(IID_IUnknown, wanted.PutVoid()))) return 0;
    for (int k = 1; k <= MaxDevices; ++k) {
        ComPtr<IUnknown> identity;
        if (Devices[k] && SUCCEEDED(Devices[k].QueryTo(identity)) && identity.Get() == wanted.Get()) return k;
    }
    return 0;
}

namespace {

// Removes filter and, first, every filter that feeds its inputs.
void RemoveWithUpstream(IGraphBuilder* graph, IBaseFilter* filter)
{
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(filter->EnumPins(pins.Put()))) {
        ComPtr<IPin> pin;
        while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
            PIN_DIRECTION dir;
            ComPtr<IPin> peer;
            if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_INPUT ||
                FAILED(pin->ConnectedTo(peer.Put())))
                continue;
            PIN_INFO info = {};
            if (FAILED(peer->QueryPinInfo(&info)) || !info.pFilter) continue;
            ComPtr<IBaseFilter> upstream = ComPtr<IBaseFilter>::Attach(info.pFilter);
            RemoveWithUpstream(graph, upstream.Get());
        }
    }
    Ignore(graph->RemoveFilter(filter));
}

}  // namespace

bool CCapDev::Recreate(int index, IGraphBuilder* graph)
{
    if (index < 1 || index > MaxDevices || !Monikers[index] || !graph) return false;
    ComPtr<IBaseFilter> fresh;
    if (FAILED(Monikers[index]->BindToObject(nullptr, nullptr, IID_IBaseFilter, fresh.PutVoid())) || !fresh)
        return false;
    if (Devices[index]) {
        pTuner.Release();
        pCrossbar.Release();
        RemoveWithUpstream(graph, Devices[index].Get());
    }
    Devices[index] = fresh;
    return SUCCEEDED(graph->AddFilter(fresh.Get(), L"CapDev"));
}

IBaseFilter* CCapDev::ChosenFilter() const
{
    int k = pMenu->CapDev - Cmd::CapDevNone;
    if (k < 1 || k > MaxDevices) return nullptr;
    return Devices[k].Get();
}

CCapDev::Target CCapDev::TargetFormat(int resolution, int frameRate)
{
    const bool exact = frameRate == Cmd::FrameRate00;
    switch (resolution) {
    case Cmd::Res1080p24:
        return {1920, 1080, exact ? 416666 : 417083};
    case Cmd::Res1080i:
        return {1920, 1080, exact ? 333333 : 333667};
    case Cmd::Res720p:
        return {1280, 720, exact ? 166666 : 166833};
    case Cmd::Res480p:
        return {640, 480, exact ? 166666 : 166833};
    case Cmd::ResPsp:
        return {720, 480, exact ? 166666 : 166833};
    default:
        return {640, 480, exact ? 333333 : 333667};  // 480i and unknown values
    }
}

void CCapDev::ResetConnectorPins()
{
    AudioTunerPin = NoPin;
    AudioDecoderPin = NoPin;
    for (int& pin : ConnectorPin) pin = NoPin;
}

void CCapDev::PrepareDevice(ICaptureGraphBuilder2* builder)
{
    FindCrossbar(builder);
    if (pCrossbar) RouteInput();

    pTuner.Release();
    IBaseFilter* device = ChosenFilter();
    if (device &&
        SUCCEEDED(
            builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, device, IID_IAMTVTuner, pTuner.PutVoid())) &&
        pTuner)
        TRACE_IF_FAILED(pTuner->put_CountryCode(81));  // Japan
    ApplyFormat(builder, PIN_CATEGORY_CAPTURE);
    ApplyFormat(builder, PIN_CATEGORY_PREVIEW);
}

void CCapDev::FindCrossbar(ICaptureGraphBuilder2* builder)
{
    pCrossbar.Release();
    IBaseFilter* device = ChosenFilter();
    if (device)
        Ignore(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, device, IID_IAMCrossbar,
                                      pCrossbar.PutVoid()));
    pMenu->ClearInputList();
    // Indices of an earlier crossbar must not leak into this one.
    ResetConnectorPins();
    if (pCrossbar) {
        ScanCrossbarPins(true);
        ScanCrossbarPins(false);
    }
}

void CCapDev::ScanCrossbarPins(bool inputs)
{
    long outputCount = 0, inputCount = 0;
    if (FAILED(pCrossbar->get_PinCounts(&outputCount, &inputCount))) return;
    const long count = inputs ? inputCount : outputCount;
    for (long i = 0; i < count; ++i) {
        long related = 0, type = 0;
        if (FAILED(pCrossbar->get_CrossbarPinInfo(inputs ? TRUE : FALSE, i, &related, &type))) continue;
        if (type == PhysConnAudioTuner) {
            AudioTunerPin = i;
        } else if (type == PhysConnAudioDecoder) {
            AudioDecoderPin = i;
        } else if (type >= 1 && type <= 14) {
            ConnectorPin[type - 1] = i;
            if (inputs) pMenu->AddInputItem(ConnectorNames[type - 1], Cmd::InputNone + type);
        }
    }
}

void CCapDev::RouteInput()
{
    if (!pCrossbar) return;
    const int input = pMenu->Input;
    int inPin = 0;
    if (input >= Cmd::InputFirst && input <= Cmd::InputLast) inPin = ConnectorPin[input - Cmd::InputFirst];
    const int outPin = ConnectorPin[VideoDecoderSlot];
    // Route results are ignored: a crossbar that refuses keeps its routing.
    if (inPin != NoPin && outPin != NoPin) TRACE_IF_FAILED(pCrossbar->Route(outPin, inPin));
    const bool tuner = ConnectorPin[TunerSlot] != NoPin && inPin == ConnectorPin[TunerSlot];
    if (tuner && AudioDecoderPin != NoPin && AudioTunerPin != NoPin)
        TRACE_IF_FAILED(pCrossbar->Route(AudioDecoderPin, AudioTunerPin));
}

void CCapDev::ApplyFormat(ICaptureGraphBuilder2* builder, const GUID& category)
{
    IBaseFilter* device = ChosenFilter();
    if (!device) return;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(builder->FindInterface(&category, nullptr, device, IID_IAMStreamConfig, config.PutVoid())) ||
        !config)
        return;
    int count = 0, size = 0;
    if (FAILED(config->GetNumberOfCapabilities(&count, &size))) return;
    // The caps structure is not consulted, but GetStreamCaps needs room for it.
    BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS) > 512 ? sizeof(VIDEO_STREAM_CONFIG_CAPS) : 512];
    if (size > static_cast<int>(sizeof(caps))) return;

    const int resolution = pMenu->Resolution;
    const Target target = TargetFormat(resolution, pMenu->FrameRate);
    const bool interlaced480 = resolution == Cmd::Res480i || resolution == Cmd::ResPsp;
    for (int i = 0; i < count; ++i) {
        UniqueMediaType mt;
        if (FAILED(config->GetStreamCaps(i, mt.Put(), caps)) || !mt) continue;
        if (!IsUyvyVideoInfo(mt.Get())) continue;

        SetVideoFormat(mt.Get(), target.width, target.height, target.duration);
        TRACE_IF_FAILED(config->SetFormat(mt.Get()));
        // The size in force decides, whatever subtype the device keeps. Without a
        // readable format nothing is known: the decision of the last build stands.
        UniqueMediaType now;
        LONG width = 0, height = 0;
        if (FAILED(config->GetFormat(now.Put())) || !VideoSizeOf(now.Get(), &width, &height)) {
            TraceFailure("the capture format in force cannot be read; the decompressor choice is kept");
            return;
        }
        if (!interlaced480) {
            NeedsDecompressor = width == 720;
        } else if (height != 480) {
            // The board's 480-line modes come as 720 x 486 at 29.97 fps.
            SetVideoFormat(mt.Get(), 720, 486, 333667);
            TRACE_IF_FAILED(config->SetFormat(mt.Get()));
            NeedsDecompressor = true;
        } else {
            NeedsDecompressor = width == 720;
        }
        return;
    }
}
