// Shows a moving interlaced picture through one processing filter in a window,
// the way the program's preview chain does: a live test source -> the filter ->
// VMR-7 windowless, with the upper-half source rectangle for mode 0. For looking
// at the filters (screenshots under Xvfb), not a test.
//
//   procfilters_preview.exe METHOD [SECONDS]
//   METHOD: none | fields | crt | ivtc-film | ivtc-video | hw
#include "PeerMedia.h"
#include "common/VideoFormat.h"
#include "common/ComPtr.h"
#include "common/HResult.h"
#include "procfilters/ProcessingControls.h"
#include "support/GraphReadback.h"

#include <strmif.h>
#include <control.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int W = 720, H = 480;
constexpr int RowBytes = W * 2;
constexpr REFERENCE_TIME FrameTime = 333667;
const CLSID CLSID_MovingSource = {
    0x6c1d2e40, 0x51a7, 0x4d5e, {0x9a, 0x01, 0x3b, 0x7e, 0x10, 0x22, 0x51, 0x03}};

// The scene at time t (in fields): a white disc circling, a bar sweeping
// sideways, diagonal stripes and a grey ramp at the bottom.
void Scene(double t, uint8_t* dst, int parity)
{
    const double cx = W / 2 + 220 * std::cos(t * 0.09), cy = H / 2 + 130 * std::sin(t * 0.09);
    const int bar = static_cast<int>(std::fmod(t * 9.0, W - 40));
    for (int y = parity; y < H; y += 2) {
        uint8_t* row = dst + y * RowBytes;
        for (int x = 0; x < W; ++x) {
            int Y = ((x + y) / 24) % 2 ? 90 : 60, U = 128, V = 128;
            if (y > H - 60) Y = 16 + x * 219 / W;
            if (x >= bar && x < bar + 40 && y < H - 60) {
                Y = 170;
                U = 90;
                V = 200;
            }
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy < 60 * 60) {
                Y = 235;
                U = 128;
                V = 128;
            }
            row[2 * x + 1] = static_cast<uint8_t>(Y);
            if ((x & 1) == 0) {
                row[2 * x] = static_cast<uint8_t>(U);
                row[2 * x + 2] = static_cast<uint8_t>(V);
            }
        }
    }
}

class CMovingPin;

class CMovingSource : public CSource {
public:
    explicit CMovingSource(bool film);
    bool m_bFilm;
};

class CMovingPin : public CSourceStream {
public:
    CMovingPin(HRESULT* phr, CMovingSource* f)
        : CSourceStream("Moving pin", phr, f, L"Out"), m_bFilm(f->m_bFilm)
    {}
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        return mt->SetVideoInfo(MEDIASUBTYPE_UYVY, W, H, 16, video::FourccUyvy, FrameTime);
    }
    HRESULT DecideBufferSize(IMemAllocator* a, ALLOCATOR_PROPERTIES* p) override
    {
        p->cBuffers = 3;
        p->cbBuffer = RowBytes * H;
        p->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual{};
        RETURN_IF_FAILED(a->SetProperties(p, &actual));
        return actual.cbBuffer < RowBytes * H ? E_FAIL : S_OK;
    }
    HRESULT FillBuffer(IMediaSample* s) override
    {
        if (m_Frame > 0 && WaitForStop(33)) return S_FALSE;
        BYTE* p = nullptr;
        RETURN_IF_FAILED(s->GetPointer(&p));
        for (int parity = 0; parity < 2; ++parity) {
            const long field = 2 * m_Frame + parity;
            // Film: 3:2 pulldown of 24 frames per second (frame k takes 2 or 3 fields).
            const double t = m_bFilm ? FilmFrameOf(field) * 2.5 : static_cast<double>(field);
            Scene(t, p, parity);
        }
        s->SetActualDataLength(RowBytes * H);
        REFERENCE_TIME now = 0;
        if (StreamTime(&now) != S_OK) now = m_Frame * FrameTime;
        REFERENCE_TIME start = now + 2 * FrameTime, stop = start + FrameTime;
        s->SetTime(&start, &stop);
        s->SetSyncPoint(TRUE);
        ++m_Frame;
        return S_OK;
    }

private:
    static long FilmFrameOf(long field) { return (field / 5) * 2 + (field % 5 >= 2 ? 1 : 0); }
    bool m_bFilm;
    long m_Frame = 0;
};

CMovingSource::CMovingSource(bool film) : CSource("Moving source", nullptr, CLSID_MovingSource), m_bFilm(film)
{
    HRESULT hr = S_OK;
    new CMovingPin(&hr, this);
}

LRESULT CALLBACK WndProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_ERASEBKGND) return 1;
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string method = argc > 1 ? argv[1] : "fields";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 6;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;

    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ProcFiltersPreview";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"preview", WS_POPUP | WS_VISIBLE, 0, 0, 960, 640,
                               nullptr, nullptr, wc.hInstance, nullptr);

    int rc = 0;
    {
        ComPtr<IGraphBuilder> graph;
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    graph.PutVoid())))
            return 3;
        auto* src = new CMovingSource(method == "ivtc-film");
        ComPtr<IBaseFilter> source(static_cast<IBaseFilter*>(src));
        ComPtr<IBaseFilter> vmr, filter;
        if (FAILED(CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    vmr.PutVoid())))
            return 4;
        graph->AddFilter(source.Get(), L"Source");
        graph->AddFilter(vmr.Get(), L"VMR7");
        ComPtr<IVMRFilterConfig> config;
        vmr.QueryTo(config);
        config->SetRenderingMode(VMRMode_Windowless);
        ComPtr<IVMRWindowlessControl> windowless;
        vmr.QueryTo(windowless);
        windowless->SetVideoClippingWindow(wnd);

        if (method != "none") {
            const CLSID& clsid = method == "hw" ? CLSID_HWDeint : CLSID_Deint;
            if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        filter.PutVoid()))) {
                std::fprintf(stderr, "filter not registered\n");
                return 5;
            }
            ComPtr<IDeintCtrl> ctrl;
            if (SUCCEEDED(filter.QueryTo(ctrl)))
                ctrl->SetMode(method == "fields" ? 0 : method == "crt" ? 1 : 2);
            graph->AddFilter(filter.Get(), L"Filter");
        }
        IBaseFilter* last = source.Get();
        if (filter) {
            if (FAILED(graph->ConnectDirect(testsupport::FirstPin(last, PINDIR_OUTPUT).Get(),
                                            testsupport::FirstPin(filter.Get(), PINDIR_INPUT).Get(),
                                            nullptr)))
                return 6;
            last = filter.Get();
        }
        HRESULT hr = graph->Connect(testsupport::FirstPin(last, PINDIR_OUTPUT).Get(),
                                    testsupport::FirstPin(vmr.Get(), PINDIR_INPUT).Get());
        if (FAILED(hr)) {
            std::fprintf(stderr, "connect to VMR failed 0x%08lx\n", hr);
            return 7;
        }
        RECT srcRect{0, 0, W, method == "fields" ? H / 2 : H};
        RECT dst{0, 0, 960, 640};
        windowless->SetVideoPosition(&srcRect, &dst);
        ComPtr<IMediaControl> control;
        graph.QueryTo(control);
        control->Run();
        const DWORD end = GetTickCount() + seconds * 1000;
        while (GetTickCount() < end) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
        control->Stop();
        graph->RemoveFilter(source.Get());
        if (filter) graph->RemoveFilter(filter.Get());
        graph->RemoveFilter(vmr.Get());
    }
    DestroyWindow(wnd);
    CoUninitialize();
    return rc;
}
