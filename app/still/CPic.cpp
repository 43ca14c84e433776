#include "still/CPic.h"
#include "still/CJpegWriter.h"
#include "graph/CCapDev.h"
#include "graph/CFilterGraph.h"
#include "graph/CVMR.h"
#include "graph/FilterCreation.h"
#include "graph/Pins.h"
#include "processing/CHWDeint.h"
#include "recording/RecFileNames.h"
#include "settings/CMenu.h"
#include "shell/CBusyGate.h"
#include "common/HResult.h"
#include "common/Trace.h"
#include "BmpLayout.h"
#include "StillSteps.h"
#include <uuids.h>
#include <vfwmsgs.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// "Pic" + 14 digits of the local time + "." + a 3-letter extension.
constexpr size_t FileNameLength = 21;

// A media type from GetConnectedMediaType, freed as the grabber hands it out.
struct ConnectedType {
    AM_MEDIA_TYPE mt = {};
    ~ConnectedType()
    {
        if (mt.cbFormat != 0) CoTaskMemFree(mt.pbFormat);
        if (mt.pUnk) mt.pUnk->Release();
    }
    const VIDEOINFOHEADER* VideoInfo() const
    {
        if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat)
            return nullptr;
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    }
};

// The squeeze that matches the preview's aspect ratio, 0 for none.
float SqueezeFor(const CMenu& menu)
{
    const int res = menu.Resolution;
    const bool wide =
        res == Cmd::Res1080p24 || res == Cmd::Res1080i || res == Cmd::Res720p || res == Cmd::ResPsp;
    const bool sd = res == Cmd::Res480p || res == Cmd::Res480i;
    if (wide && menu.AspectRatio == Cmd::Aspect43) return picture::SqueezeRatio43();
    if (sd && menu.AspectRatio == Cmd::Aspect169) return picture::SqueezeRatio640To852();
    return 0;
}

}  // namespace

CPic::CPic() : pMenu(CMenu::Instance())
{
    if (SUCCEEDED(CoCreateInstance(CLSID_SampleGrabber, nullptr, InprocContext, IID_IBaseFilter,
                                   pSampGrab.PutVoid()))) {
        TRACE_IF_FAILED(pSampGrab.QueryTo(pGrabber));
    }
    if (pGrabber) {
        // Only UYVY frames described by a VIDEOINFOHEADER.
        AM_MEDIA_TYPE mt = {};
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = MEDIASUBTYPE_UYVY;
        mt.formattype = FORMAT_VideoInfo;
        TRACE_IF_FAILED(pGrabber->SetMediaType(&mt));
    }
    TRACE_IF_FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     pNullRend.PutVoid()));
    pCallback = ComPtr<CStillCallback>::Attach(new (std::nothrow) CStillCallback());
    // No buffer of the grabber's is ever read: the callback takes the sample.
    if (pGrabber && pCallback) {
        TRACE_IF_FAILED(pGrabber->SetBufferSamples(FALSE));
        TRACE_IF_FAILED(pGrabber->SetOneShot(FALSE));
        if (FAILED(pGrabber->SetCallback(pCallback.Get(), 0))) pCallback = nullptr;
    }
}

// The grabber lets the callback go first; then the members release pGrabber,
// pSampGrab and pNullRend in this order.
CPic::~CPic()
{
    if (pGrabber) TRACE_IF_FAILED(pGrabber->SetCallback(nullptr, 0));
}

void CPic::Tell(const char* text)
{
    if (Holding) {
        if (Held.empty()) Held = text;
        return;
    }
    MessageBoxA(pMenu->MainWnd, text, "", MB_OK | MB_ICONWARNING);
}

void CPic::ShowHeld()
{
    Holding = false;
    std::string text;
    text.swap(Held);
    if (!text.empty()) Tell(text.c_str());
}

void CPic::TellPath(const char* text, const char* path, const std::string& detail)
{
    std::string message = std::string(text) + "\n" + path;
    if (!detail.empty()) message += "\n(" + detail + ")";
    Tell(message.c_str());
}

bool CPic::CanTakeStill()
{
    if (pSampGrab && pGrabber && pNullRend && pCallback) return true;
    if (!ToldMissing) {
        ToldMissing = true;
        Tell("サンプルグラバーまたはヌルレンダラーを作成できなかったため、静止画は保存できません。");
    }
    return false;
}

bool CPic::PathFits()
{
    // PicPath, a backslash and the name within the 259 characters of the ANSI
    // file functions (MAX_PATH with its terminating NUL).
    if (strnlen(pMenu->PicPath, MAX_PATH) + 1 + FileNameLength <= MAX_PATH - 1) return true;
    Tell(
        "静止画の保存先のパスが長すぎるため、静止画を保存できません。\n保存先をもっと短いパスのフォルダにして"
        "ください。");
    return false;
}

DWORD CPic::WaitBoundMs(REFERENCE_TIME frameDuration)
{
    // Unknown or absurd frame durations count as 24 frames per second.
    if (frameDuration <= 0 || frameDuration > 10000000) frameDuration = 417083;
    return 3000 + static_cast<DWORD>(5 * frameDuration / 10000);
}

void CPic::ArmForStill()
{
    if (pCallback) pCallback->Arm();
}

void CPic::GrabAndSave()
{
    if (!pGrabber || !pCallback) return;
    ConnectedType type;
    const bool connected = SUCCEEDED(pGrabber->GetConnectedMediaType(&type.mt));
    const VIDEOINFOHEADER* vih = connected ? type.VideoInfo() : nullptr;
    const bool arrived = vih && pCallback->Wait(WaitBoundMs(vih->AvgTimePerFrame));
    pCallback->Disarm();
    if (!arrived || pCallback->Frame().empty()) {
        Tell("映像が届かなかったため、静止画を保存できませんでした。\n入力の信号を確かめてください。");
        return;
    }
    const std::vector<BYTE>& frame = pCallback->Frame();
    Ignore(SaveFrame(frame.data(), frame.size(), vih->bmiHeader));
}

bool CPic::SaveFrame(const BYTE* sample, size_t bytes, const BITMAPINFOHEADER& header)
{
    picture::StillSteps steps;
    steps.fieldStretch = pMenu->Deint == Cmd::DeintLinear;
    steps.pspCrop = pMenu->Resolution == Cmd::ResPsp;
    steps.squeeze = SqueezeFor(*pMenu);
    // The frame has passed the Lumaro filter, which already expanded the YC
    // range when YCEx is on: it is converted as it comes, like the preview.
    const picture::StillImage* image = nullptr;
    switch (picture::MakeStill(sample, bytes, header.biWidth,
                               header.biHeight < 0 ? -header.biHeight : header.biHeight, steps, &Workspace,
                               &image)) {
    case picture::StillResult::Ok:
        break;
    case picture::StillResult::ShortSample:
        Tell("取得した映像が不完全なため、静止画を保存できませんでした。");
        return false;
    case picture::StillResult::NoMemory:
        Tell("メモリが足りないため、静止画を保存できませんでした。");
        return false;
    }

    const bool bmp = pMenu->PicFmt == Cmd::PicBmp;
    if (!bmp && pMenu->PicFmt != Cmd::PicJpg) return false;  // no such format: no file
    char path[MAX_PATH];
    if (!FormPath(bmp ? "bmp" : "jpg", path, sizeof path)) return false;
    if (bmp) return WriteBmp(path, image->Data(), image->Width(), image->Height(), header);
    return WriteJpegFile(path, image->Data(), image->Width(), image->Height());
}

bool CPic::FormPath(const char* ext, char* path, size_t size)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stem[32];
    wsprintfA(stem, "Pic%d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    // A second still in the same second gets a name of its own.
    if (FreePath(pMenu->PicPath, stem, ext, path, size)) return true;
    Tell(
        "静止画の保存先のパスが長すぎるため、静止画を保存できません。\n保存先をもっと短いパスのフォルダにして"
        "ください。");
    return false;
}

bool CPic::WriteBmp(const char* path, const void* image, int width, int height,
                    const BITMAPINFOHEADER& header)
{
    picture::BmpFormatFields fields;
    fields.xPelsPerMeter = header.biXPelsPerMeter;
    fields.yPelsPerMeter = header.biYPelsPerMeter;
    fields.clrUsed = header.biClrUsed;
    fields.clrImportant = header.biClrImportant;
    const auto head = picture::BmpHeader(width, height, fields);

    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        TellPath("静止画ファイルを作成できませんでした。保存先のフォルダを確かめてください。", path);
        return false;
    }
    auto put = [file](const void* data, size_t n) {
        DWORD written = 0;
        return WriteFile(file, data, static_cast<DWORD>(n), &written, nullptr) && written == n;
    };
    bool ok = put(head.data(), head.size());
    const size_t tight = size_t(width) * 3, padded = picture::BmpRowBytes(width);
    const BYTE* pixels = static_cast<const BYTE*>(image);
    if (tight == padded) {
        ok = ok && put(pixels, tight * size_t(height));
    } else {
        // Rows padded to whole 32-bit words, as BMP readers expect.
        std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[padded]);
        ok = ok && row;
        if (ok) std::memset(row.get() + tight, 0, padded - tight);
        for (int r = 0; ok && r < height; ++r) {
            std::memcpy(row.get(), pixels + tight * size_t(r), tight);
            ok = put(row.get(), padded);
        }
    }
    ok = CloseHandle(file) && ok;
    if (ok) return true;
    // A file with part of a picture would pass for a saved still.
    DeleteFileA(path);
    TellPath("静止画ファイルを書き込めませんでした。保存先の空き容量を確かめてください。", path);
    return false;
}

bool CPic::WriteJpegFile(const char* path, const BYTE* image, int width, int height)
{
    std::string error;
    if (WriteJpeg(width, height, path, image, &error)) return true;
    if (error.empty())
        TellPath("静止画ファイルを作成できませんでした。保存先のフォルダを確かめてください。", path);
    else
        TellPath("JPEGファイルを書き込めなかったため、静止画を保存できませんでした。", path, error);
    return false;
}

bool WriteJpeg(int width, int height, const char* path, const BYTE* image, std::string* error)
{
    error->clear();
    switch (CJpegWriter::Write(width, height, path, image, JpgQ, error)) {
    case CJpegWriter::Result::Ok:
        return true;
    case CJpegWriter::Result::NoMemory:
        *error = "メモリ不足";
        return false;
    case CJpegWriter::Result::OpenFailed:
        error->clear();
        return false;
    case CJpegWriter::Result::LibraryError:
        if (error->empty()) *error = "libjpeg";
        return false;
    }
    return false;
}

namespace {

// The filter in front of which the preview chain is cut: the one that takes the
// frame as the still should show it. A chosen filter that does not exist is not
// in the chain, so the rule falls through to the next.
IBaseFilter* StillCutFilter(CFilterGraph& g, const CMenu& menu)
{
    if (menu.Deint == Cmd::DeintHw && g.pHWDeint && g.pHWDeint->pFilter) return g.pHWDeint->pFilter.Get();
    if ((g.PreviewStabilizer || (g.pCapDev && g.pCapDev->NeedsDecompressor)) && g.pAviDcmp)
        return g.pAviDcmp.Get();
    return g.pVMR ? g.pVMR->pFilter.Get() : nullptr;
}

}  // namespace

// Run may return before every filter runs; the still's wait is bounded from the
// moment the graph reports that it does (or could not say so within the bound).
void CFilterGraph::WaitUntilRunning()
{
    const DWORD start = GetTickCount();
    OAFilterState state = State_Stopped;
    while (GetTickCount() - start < StillRunBoundMs) {
        const HRESULT hr = pControl->GetState(100, &state);
        if (FAILED(hr) || (hr != VFW_S_STATE_INTERMEDIATE && state == State_Running)) return;
    }
}

void CFilterGraph::TakeStill()
{
    if (!pGraph || !pPic) return;
    // Refused before the graph is touched: the preview goes on as it was.
    if (!pPic->CanTakeStill() || !pPic->PathFits()) return;
    TakeStillCut();
    // Only now, with the preview running again.
    pPic->ShowHeld();
}

void CFilterGraph::TakeStillCut()
{
    CBusyGate::Scope busy;
    const CMenu* menu = CMenu::Instance();
    pPic->HoldMessages();
    TRACE_IF_FAILED(pControl->Stop());
    TRACE_IF_FAILED(pGraph->AddFilter(pPic->pSampGrab.Get(), L"SampGrab"));
    TRACE_IF_FAILED(pGraph->AddFilter(pPic->pNullRend.Get(), L"NullRend"));

    IBaseFilter* cut = StillCutFilter(*this, *menu);
    Pins::ForEachConnected(cut, PINDIR_INPUT, [&](IPin* pin, IPin* upstream) {
        TRACE_IF_FAILED(pGraph->Disconnect(pin));
        TRACE_IF_FAILED(pGraph->Disconnect(upstream));
        DisconnectPins(pAviDcmp.Get(), PINDIR_INPUT);
        DisconnectPins(pAviDcmp.Get(), PINDIR_OUTPUT);
        if (menu->Deint == Cmd::DeintHw && pHWDeint) {
            DisconnectPins(pHWDeint->pFilter.Get(), PINDIR_INPUT);
            DisconnectPins(pHWDeint->pFilter.Get(), PINDIR_OUTPUT);
        }
        // Whatever converters intelligent connect needs go in between; a
        // failure only means that no sample arrives.
        TRACE_IF_FAILED(
            pBuilder->RenderStream(nullptr, nullptr, upstream, pPic->pSampGrab.Get(), pPic->pNullRend.Get()));
        return false;
    });
    // Armed while stopped: only a sample of this run can reach the still.
    pPic->ArmForStill();
    TRACE_IF_FAILED(pControl->Run());
    WaitUntilRunning();
    pPic->GrabAndSave();

    TRACE_IF_FAILED(pControl->Stop());
    TRACE_IF_FAILED(pGraph->RemoveFilter(pPic->pSampGrab.Get()));
    TRACE_IF_FAILED(pGraph->RemoveFilter(pPic->pNullRend.Get()));
    BuildPreviewChain(nullptr, nullptr);
    TRACE_IF_FAILED(pControl->Run());
}
