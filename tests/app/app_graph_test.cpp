// The preview graph the program builds, read back filter by filter and pin by
// pin, against the stand-in boards of the test rig.
#include "CRecordingSink.h"
#include <gtest/gtest.h>
#include "graph/CFilterGraph.h"
#include "graph/CVMR.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "support/ProgramDriver.h"
#include "graph/CCapDev.h"
#include "graph/FilterCreation.h"
#include "settings/CMenu.h"
#include "support/GraphReadback.h"
#include "common/Owners.h"
#include <amvideo.h>
#include <uuids.h>

using namespace testsupport;
using Chain = std::vector<std::string>;

namespace {

// biWidth of the type on the filter's (first) input connection; 0 without one.
LONG InputConnectionWidth(IBaseFilter* filter)
{
    ComPtr<IPin> pin = FirstPin(filter, PINDIR_INPUT);
    AM_MEDIA_TYPE mt = {};
    if (!pin || FAILED(pin->ConnectionMediaType(&mt))) return 0;
    LONG width = 0;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER) && mt.pbFormat)
        width = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth;
    FreeMediaType(mt);
    return width;
}

// The format in force on a pin category of the chosen capture device.
struct Format {
    LONG width, height;
    REFERENCE_TIME duration;
};
Format FormatInForce(CFilterGraph& g, const GUID& category)
{
    Format f = {0, 0, 0};
    ComPtr<IAMStreamConfig> config;
    if (FAILED(g.pBuilder->FindInterface(&category, nullptr, g.CaptureFilter(), IID_IAMStreamConfig,
                                         config.PutVoid())))
        return f;
    AM_MEDIA_TYPE* mt = nullptr;
    if (FAILED(config->GetFormat(&mt)) || !mt) return f;
    if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
        f = {vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->AvgTimePerFrame};
    }
    if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
    if (mt->pUnk) mt->pUnk->Release();
    CoTaskMemFree(mt);
    return f;
}

std::string MenuIni(const std::string& lines)
{
    return "[Menu]\r\n" + lines;
}

// A graph that takes no filter, as one does whose filter refuses to join it.
// Nothing but AddFilter is asked of it.
class RefusingGraph : public IGraphBuilder {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder ? this : nullptr;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override
    {
        ++asked;
        return E_FAIL;
    }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
    STDMETHODIMP Connect(IPin*, IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP Abort() override { return E_NOTIMPL; }
    STDMETHODIMP ShouldOperationContinue() override { return E_NOTIMPL; }

    ULONG refs = 1;
    int asked = 0;
};

}  // namespace

// The creation helper hands a filter out only when the graph has it: a filter
// that the graph refuses would be connected in vain.
TEST(Graph, CreateFilterInGraphHandsOutOnlyAFilterTheGraphTook)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        ComPtr<IGraphBuilder> real;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IGraphBuilder, real.PutVoid())));
        RefusingGraph refusing;
        const CLSID unregistered = {
            0x5d3e1f0a, 0x27c4, 0x4b61, {0x9a, 0x0e, 0x3c, 0x71, 0x52, 0x8b, 0x6d, 0x14}};
        struct Row {
            const char* label;
            CLSID clsid;
            IGraphBuilder* graph;
            const WCHAR* name;
            bool created;
        };
        const Row rows[] = {
            {"created and taken", CLSID_InfTee, real.Get(), L"Taken", true},
            {"created but refused by the graph", CLSID_InfTee, &refusing, L"Refused", false},
            {"class not registered", unregistered, real.Get(), L"Unknown", false},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.label);
            ComPtr<IBaseFilter> filter;
            EXPECT_EQ(CreateFilterInGraph(r.clsid, InprocContext, r.graph, r.name, filter), r.created);
            EXPECT_EQ(static_cast<bool>(filter), r.created);
            ComPtr<IBaseFilter> found;
            Ignore(real->FindFilterByName(r.name, found.Put()));
            EXPECT_EQ(found.Get(), filter.Get()) << "in the real graph only when handed out";
        }
        EXPECT_EQ(refusing.asked, 1);
        EXPECT_EQ(refusing.refs, 1u);
    }
    CoUninitialize();
}

TEST(Graph, PreviewPinFeedsLumaroStraightIntoTheRenderer)
{
    ProgramDriver run;
    run.StartGraph();
    EXPECT_EQ(ChainFrom(run.Graph(), "CapDev"), (Chain{"CapDev", "Tamsel Lumaro", "VMR7"}));
    EXPECT_EQ(CountFilters(run.Graph(), "Smart Tee"), 0);
    // Everything the program creates is in the graph once, under its name.
    for (const char* name : {"AviDcmp", "VMR7", "Tamsel Lumaro", "Tamsel Deint", "Tamsel Smooth"})
        EXPECT_EQ(CountFilters(run.Graph(), name), 1) << name;
    EXPECT_EQ(CountFilters(run.Graph(), "HWDeint"), 0);
    // The capture graph builder used the preview pin.
    bool previewConnected = false;
    for (const auto& c : Connections(run.Graph()))
        if (c.rfind("CapDev.", 0) == 0 && c.find("Tamsel Lumaro") != std::string::npos)
            previewConnected =
                c.find("Preview") != std::string::npos || c.find("プレビュー") != std::string::npos;
    EXPECT_TRUE(previewConnected);
}

TEST(Graph, CaptureOnlyBoardGetsOneSmartTeeReusedByEveryRebuild)
{
    ProgramDriver run;
    run.Rig({{L"Model", L"capture"}});
    run.StartGraph();
    EXPECT_EQ(CountFiltersOfClass(run.Graph(), CLSID_SmartTee), 1);
    const std::string tee = Downstream(run.Graph(), "CapDev");
    EXPECT_EQ(ChainFrom(run.Graph(), "CapDev"), (Chain{"CapDev", tee, "Tamsel Lumaro", "VMR7"}));
    // Known difference: Windows' capture graph builder names its tee "Smart Tee",
    // Wine's gives it a number. When this turns red, Wine has caught up.
    EXPECT_NE(tee, "Smart Tee") << "the builder's tee now has its Windows name";
    for (int i = 0; i < 2; ++i) {
        run.Menu().UpdateState(Cmd::Res720p);
        run.G().RebuildGraph();
    }
    EXPECT_EQ(CountFiltersOfClass(run.Graph(), CLSID_SmartTee), 1);
    EXPECT_EQ(ChainFrom(run.Graph(), "CapDev"), (Chain{"CapDev", tee, "Tamsel Lumaro", "VMR7"}));
    // The tee was reconnected with the new format: its input connection says so
    // (the board's GetFormat changes even while connected, so it proves nothing).
    ComPtr<IBaseFilter> teeFilter = ComPtr<IBaseFilter>::Attach(FindFilter(run.Graph(), tee));
    ASSERT_TRUE(teeFilter);
    EXPECT_EQ(InputConnectionWidth(teeFilter.Get()), 1280);
}

TEST(Graph, ChainOrderFollowsTheProcessingSettings)
{
    struct Row {
        const char* settings;
        const char* hwdeint;
        Chain chain;
    };
    const Row rows[] = {
        {"Deint=11004\r\nSmooth=0\r\nResolution=4002\r\n", nullptr, {"Tamsel Lumaro", "VMR7"}},
        {"Deint=11004\r\nSmooth=0\r\nResolution=4001\r\n", nullptr, {"Tamsel Lumaro", "VMR7"}},
        {"Deint=11000\r\nSmooth=8\r\nResolution=4002\r\n",
         nullptr,
         {"Tamsel Lumaro", "Tamsel Deint", "Tamsel Smooth", "VMR7"}},
        {"Deint=11002\r\nSmooth=0\r\nResolution=4002\r\n",
         nullptr,
         {"Tamsel Lumaro", "Tamsel Deint", "VMR7"}},
        // No hardware filter: 11003 leaves the picture without a deinterlacer.
        {"Deint=11003\r\nSmooth=0\r\nResolution=4002\r\n", nullptr, {"Tamsel Lumaro", "VMR7"}},
        {"Deint=11003\r\nSmooth=8\r\nResolution=4002\r\n",
         "[HWDeint]\r\nEna=2\r\n",
         {"Tamsel Lumaro", "HWDeint", "Tamsel Smooth", "VMR7"}},
        // A deinterlace value that names no mode (a hand-edited file): none.
        {"Deint=12345\r\nSmooth=0\r\nResolution=4002\r\n", nullptr, {"Tamsel Lumaro", "VMR7"}},
        // A 720-wide format needs the AVI Decompressor in front of the renderer.
        {"Deint=11004\r\nSmooth=0\r\nResolution=4005\r\n", nullptr, {"Tamsel Lumaro", "AviDcmp", "VMR7"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.settings);
        // One program run per row.
        ProgramDriver run;
        run.Ini("Setting.ini", MenuIni(r.settings));
        if (r.hwdeint) run.Ini("HWDeint.ini", r.hwdeint);
        run.StartGraph();
        EXPECT_EQ(ChainFrom(run.Graph(), "Tamsel Lumaro"), r.chain);
        EXPECT_EQ(run.ItemText(Cmd::DeintHw).empty(), r.hwdeint == nullptr) << "item 11003";
    }
}

TEST(Graph, PreviewStabilizerPutsTheDecompressorInForEveryFormat)
{
    ProgramDriver run;
    run.Ini("PreviewStabilizer.ini", "[PreviewStabilizer]\r\nEna=1\r\n");
    run.Ini("Setting.ini", MenuIni("Resolution=4002\r\n"));
    run.StartGraph();
    EXPECT_TRUE(run.G().PreviewStabilizer);
    EXPECT_EQ(ChainFrom(run.Graph(), "Tamsel Lumaro"), (Chain{"Tamsel Lumaro", "AviDcmp", "VMR7"}));
}

// A renderer without a UYVY surface (remote desktop, a basic display driver, a
// virtual machine): the picture goes through the AVI Decompressor, never through
// a processing filter that waits unconnected in the graph, the deinterlacer in
// the mode of an earlier build included.
TEST(Graph, RendererWithoutUyvyGetsTheDecompressorNotAnIdleFilter)
{
    ProgramDriver run;
    run.Ini("Setting.ini", MenuIni("Resolution=4002\r\nDeint=11000\r\nSmooth=8\r\n"));
    run.StartGraph();
    CFilterGraph& g = run.G();
    ASSERT_EQ(ChainFrom(run.Graph(), "CapDev"),
              (Chain{"CapDev", "Tamsel Lumaro", "Tamsel Deint", "Tamsel Smooth", "VMR7"}));
    Ignore(g.pControl->Stop());
    g.DisconnectPins(g.pVMR->pFilter.Get(), PINDIR_INPUT);
    Ignore(g.pGraph->RemoveFilter(g.pVMR->pFilter.Get()));
    peers::SinkSetup rgbOnly;
    rgbOnly.subtype = MEDIASUBTYPE_RGB32;
    ComPtr<IBaseFilter> renderer(static_cast<IBaseFilter*>(new peers::CRecordingSink(rgbOnly)));
    ASSERT_EQ(g.pGraph->AddFilter(renderer.Get(), L"VMR7"), S_OK);
    g.pVMR->pFilter = renderer;

    run.Menu().Deint = Cmd::DeintNone;
    run.Menu().Smooth = 0;
    g.RebuildGraph();
    EXPECT_EQ(ChainFrom(run.Graph(), "CapDev"), (Chain{"CapDev", "Tamsel Lumaro", "AviDcmp", "VMR7"}));
    for (const char* name : {"Tamsel Deint", "Tamsel Smooth"}) {
        ComPtr<IBaseFilter> idle = ComPtr<IBaseFilter>::Attach(FindFilter(run.Graph(), name));
        ASSERT_TRUE(idle) << name << " left the graph";
        EXPECT_FALSE(AnyPinConnected(idle.Get())) << name;
    }
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(testsupport::FirstPin(renderer.Get(), PINDIR_INPUT)->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
    FreeMediaType(mt);
}

namespace {

// A compressor that takes UYVY but not HDYC (its output: the same bytes).
class CUyvyOnlyCompressor : public CTransformFilter {
public:
    CUyvyOnlyCompressor() : CTransformFilter("UYVY-only compressor", nullptr, CLSID_NULL) {}
    HRESULT CheckInputType(const CMediaType* in) override
    {
        return in->subtype == MEDIASUBTYPE_UYVY && in->VideoInfo() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override
    {
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* out) override
    {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        return out->Set(InputPin()->CurrentMediaType());
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        props->cBuffers = 2;
        props->cbBuffer = static_cast<long>(OutputPin()->CurrentMediaType().GetSampleSize());
        ALLOCATOR_PROPERTIES actual = {};
        return allocator->SetProperties(props, &actual);
    }
    HRESULT Transform(IMediaSample*, IMediaSample*) override { return S_FALSE; }
};

}  // namespace

// An HDYC board and a compressor that takes only UYVY: nothing in the graph
// converts, and a processing filter idle in the graph must not be taken for a
// converter (the recording would be smoothed or deinterlaced). The recorder
// links its capture stream to the compressor with this call.
TEST(Graph, CompressorNeverGetsAnIdleProcessingFilterAsConverter)
{
    ProgramDriver run;
    run.Rig({{L"Hdyc", L"1"}});
    run.StartGraph();
    CFilterGraph& g = run.G();
    Ignore(g.pControl->Stop());
    ComPtr<IBaseFilter> compressor(static_cast<IBaseFilter*>(new CUyvyOnlyCompressor()));
    ASSERT_EQ(g.pGraph->AddFilter(compressor.Get(), L"VideoCmp"), S_OK);
    ComPtr<IPin> capture = testsupport::FirstPin(g.CaptureFilter(), PINDIR_OUTPUT, PinState::Free);
    ASSERT_TRUE(capture);
    EXPECT_TRUE(FAILED(g.ConnectThroughConverter(
        capture.Get(), testsupport::FirstPin(compressor.Get(), PINDIR_INPUT).Get())));
    EXPECT_FALSE(AnyPinConnected(compressor.Get()));
    for (const char* name : {"Tamsel Deint", "Tamsel Smooth"}) {
        ComPtr<IBaseFilter> idle = ComPtr<IBaseFilter>::Attach(FindFilter(run.Graph(), name));
        ASSERT_TRUE(idle) << name << " left the graph";
        EXPECT_FALSE(AnyPinConnected(idle.Get())) << name;
    }
    Ignore(g.pGraph->RemoveFilter(compressor.Get()));
}

TEST(Graph, ChainWithoutSourceKeepsLumarosInput)
{
    ProgramDriver run;
    run.StartGraph();
    ASSERT_EQ(Downstream(run.Graph(), "CapDev"), "Tamsel Lumaro");
    Ignore(run.G().pControl->Stop());
    run.G().DisconnectPins(run.G().pVMR->pFilter.Get(), PINDIR_INPUT);
    run.G().BuildPreviewChain(nullptr, nullptr);
    EXPECT_EQ(ChainFrom(run.Graph(), "CapDev"), (Chain{"CapDev", "Tamsel Lumaro", "VMR7"}));
}

TEST(Graph, RequestedFormatsFollowResolutionAndFrameRate)
{
    ProgramDriver run;
    struct Row {
        int res, rate;
        Format want;
        bool wide;
    };
    const Row rows[] = {
        {Cmd::Res1080p24, Cmd::FrameRate9x, {1920, 1080, 417083}, false},
        {Cmd::Res1080p24, Cmd::FrameRate00, {1920, 1080, 416666}, false},
        {Cmd::Res1080i, Cmd::FrameRate9x, {1920, 1080, 333667}, false},
        {Cmd::Res1080i, Cmd::FrameRate00, {1920, 1080, 333333}, false},
        {Cmd::Res720p, Cmd::FrameRate9x, {1280, 720, 166833}, false},
        {Cmd::Res720p, Cmd::FrameRate00, {1280, 720, 166666}, false},
        {Cmd::Res480p, Cmd::FrameRate9x, {640, 480, 166833}, false},
        {Cmd::Res480i, Cmd::FrameRate00, {640, 480, 333333}, false},
        {Cmd::ResPsp, Cmd::FrameRate9x, {720, 480, 166833}, true},
        {Cmd::ResPsp, Cmd::FrameRate00, {720, 480, 166666}, true},
    };
    run.StartGraph();
    for (const Row& r : rows) {
        run.Menu().Resolution = r.res;
        run.Menu().FrameRate = r.rate;
        run.G().RebuildGraph();
        for (const GUID* cat : {&PIN_CATEGORY_CAPTURE, &PIN_CATEGORY_PREVIEW}) {
            Format f = FormatInForce(run.G(), *cat);
            EXPECT_EQ(f.width, r.want.width) << r.res << "/" << r.rate;
            EXPECT_EQ(f.height, r.want.height) << r.res << "/" << r.rate;
            EXPECT_EQ(f.duration, r.want.duration) << r.res << "/" << r.rate;
        }
        EXPECT_EQ(run.G().pCapDev->NeedsDecompressor, r.wide) << r.res;
    }
}

TEST(Graph, BoardThatAnswers486LinesGetsTheSecondRequest)
{
    ProgramDriver run;
    run.Rig({{L"Answer486", L"1"}});
    run.Ini("Setting.ini", MenuIni("Resolution=4004\r\nFrameRate=3000\r\n"));
    run.StartGraph();
    Format f = FormatInForce(run.G(), PIN_CATEGORY_PREVIEW);
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.height, 486);
    EXPECT_EQ(f.duration, 333667);
    EXPECT_TRUE(run.G().pCapDev->NeedsDecompressor);
    EXPECT_EQ(ChainFrom(run.Graph(), "Tamsel Lumaro"), (Chain{"Tamsel Lumaro", "AviDcmp", "VMR7"}));
}

// A board that keeps what it is given in another subtype (HDYC) still decides by
// the size in force: 720 x 486 asks for the decompressor and, at 480 lines, for
// the second request; 1280 x 720 does not.
TEST(Graph, FormatInForceOfAnotherSubtypeDecidesByItsSize)
{
    struct Row {
        const char* label;
        int res;
        bool wide;
        LONG height;
    };
    const Row rows[] = {
        {"480i: 720 x 486 in force", Cmd::Res480i, true, 486},
        {"480p: 720 x 486 in force", Cmd::Res480p, true, 486},
        {"720p", Cmd::Res720p, false, 720},
    };
    ProgramDriver run;
    run.Rig({{L"Answer486", L"1"}, {L"HdycInForce", L"1"}});
    run.StartGraph();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        run.G().pCapDev->NeedsDecompressor = !r.wide;  // differs from every expected result
        run.Menu().Resolution = r.res;
        run.G().RebuildGraph();
        const Format f = FormatInForce(run.G(), PIN_CATEGORY_PREVIEW);
        EXPECT_EQ(f.height, r.height);
        EXPECT_EQ(run.G().pCapDev->NeedsDecompressor, r.wide);
        if (r.res == Cmd::Res480i) EXPECT_EQ(f.duration, 333667) << "the second request sets 29.97 fps";
    }
}

TEST(Graph, DevicesAreListedInReverseAndCapDevEnaHidesBoards)
{
    ProgramDriver run;
    run.Rig({{L"Boards", L"3"}});
    run.Ini("CapDevEna.ini", "[CapDevEna]\r\nCapDev1=0\r\nCapDev2=1\r\n");
    run.StartGraph();
    // Boards 2 and 3 of the system are listed, as 1001 and 1002, the newer on top.
    EXPECT_EQ(run.SubmenuIds(Cmd::CapDevFirst), (std::vector<int>{(Cmd::CapDevFirst + 1), Cmd::CapDevFirst}));
    EXPECT_NE(run.G().pCapDev->Devices[1].Get(), nullptr);
    EXPECT_NE(run.G().pCapDev->Devices[2].Get(), nullptr);
    EXPECT_EQ(run.G().pCapDev->Devices[3].Get(), nullptr);
    // The graph manager makes duplicate names unique ("CapDev 0001").
    EXPECT_EQ(CountFiltersNamed(run.Graph(), "CapDev"), 2);
    EXPECT_EQ(run.ItemText(Cmd::CapDevFirst), "Stand-in HD Capture 2");
}

TEST(Graph, OnlyNineOfElevenBoardsAreListed)
{
    ProgramDriver run;
    run.Rig({{L"Boards", L"11"}});
    run.StartGraph();
    EXPECT_EQ(run.SubmenuIds(Cmd::CapDevFirst),
              (std::vector<int>{(Cmd::CapDevFirst + 8), (Cmd::CapDevFirst + 7), (Cmd::CapDevFirst + 6),
                                (Cmd::CapDevFirst + 5), (Cmd::CapDevFirst + 4), (Cmd::CapDevFirst + 3),
                                (Cmd::CapDevFirst + 2), (Cmd::CapDevFirst + 1), Cmd::CapDevFirst}));
    EXPECT_EQ(CountFiltersNamed(run.Graph(), "CapDev"), 9);
}

TEST(Graph, CrossbarInputsAndRouting)
{
    struct Row {
        int saved;
        int input;
        long routedVideo;
        bool tunerAudio;
    };
    // Composite is pin 0, SVideo pin 1, Tuner pin 2.
    const Row rows[] = {{Cmd::InputSVideo, Cmd::InputSVideo, 1, false},
                        {Cmd::InputNone, Cmd::InputTuner, 2, true},
                        {(Cmd::InputNone + 5), Cmd::InputTuner, 2, true},
                        {Cmd::InputComposite, Cmd::InputComposite, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.saved);
        ProgramDriver run;
        run.Ini("Setting.ini", MenuIni("Input=" + std::to_string(r.saved) + "\r\n"));
        run.StartGraph();
        EXPECT_EQ(run.SubmenuIds(Cmd::InputTuner),
                  (std::vector<int>{Cmd::InputTuner, Cmd::InputSVideo, Cmd::InputComposite}));
        EXPECT_EQ(run.ItemText(Cmd::InputTuner), "Tuner");
        EXPECT_EQ(run.ItemText(Cmd::InputSVideo), "SVideo");
        EXPECT_EQ(run.ItemText(Cmd::InputComposite), "Composite");
        EXPECT_EQ(run.Menu().Input, r.input);
        IAMCrossbar* xbar = run.G().pCapDev->pCrossbar.Get();
        ASSERT_NE(xbar, nullptr);
        const CCapDev& dev = *run.G().pCapDev;
        long routed = -1;
        xbar->get_IsRoutedTo(dev.ConnectorPin[11], &routed);
        EXPECT_EQ(routed, r.routedVideo);
        long audio = -1;
        xbar->get_IsRoutedTo(dev.AudioDecoderPin, &audio);
        // The board starts with nothing routed: only the program routes the tuner's sound.
        EXPECT_EQ(audio, r.tunerAudio ? dev.AudioTunerPin : -1);
        ASSERT_NE(run.G().pCapDev->pTuner.Get(), nullptr);
        long country = 0;  // the stand-in tuner starts at 1
        EXPECT_EQ(S_OK, run.G().pCapDev->pTuner->get_CountryCode(&country));
        EXPECT_EQ(country, 81) << "tuned for Japan";
    }
}

TEST(Graph, BoardWithoutCrossbarOrTuner)
{
    ProgramDriver run;
    run.Rig({{L"NoCrossbar", L"1"}, {L"NoTuner", L"1"}});
    run.Ini("Setting.ini", MenuIni("Input=2003\r\n"));
    run.StartGraph();
    EXPECT_EQ(run.G().pCapDev->pCrossbar.Get(), nullptr);
    EXPECT_EQ(run.G().pCapDev->pTuner.Get(), nullptr);
    EXPECT_EQ(run.Menu().Input, Cmd::InputNone);
    EXPECT_EQ(run.Menu().SavedInput, Cmd::InputSVideo);
    EXPECT_EQ(ChainFrom(run.Graph(), "CapDev"), (Chain{"CapDev", "Tamsel Lumaro", "VMR7"}));
}

TEST(Graph, NoBoardAndUnknownDeviceNumberBuildNoChain)
{
    for (const char* capdev : {"CapDev=1005\r\n", "CapDev=0\r\n", "CapDev=99999\r\n"}) {
        SCOPED_TRACE(capdev);
        ProgramDriver run;
        run.Ini("Setting.ini", MenuIni(capdev));
        run.StartGraph();
        EXPECT_EQ(run.G().CaptureFilter(), nullptr);
        EXPECT_EQ(Downstream(run.Graph(), "Tamsel Lumaro"), "");
    }
}
