// The stand-in capture board through Wine's own capture graph builder and graph
// manager: device listing, crossbar and tuner upstream, stream configuration,
// the picture it delivers, dropped-frame counters, rendering and its variants.
#include "Grabber.h"
#include "support/GraphReadback.h"
#include "TestPattern.h"

#include "common/Owners.h"

#include <uuids.h>

#include <algorithm>

using namespace kit;
using testsupport::FirstPin;
using testsupport::PinState;

namespace {

const wchar_t* const BoardName = L"Stand-in HD Capture";

const struct {
    LONG width, height;
} Sizes[] = {{1920, 1080}, {1280, 720}, {720, 480}, {640, 480}, {720, 486}};
const REFERENCE_TIME Durations[] = {416666, 417083, 333333, 333667, 166666, 166833};

class Board : public StandInsTest {
protected:
    // The board bound and added as the program adds it.
    void AddBoard(const std::wstring& name = BoardName)
    {
        board = BindDevice(CLSID_VideoInputDeviceCategory, name);
        ASSERT_TRUE(board) << "board not listed";
        ASSERT_EQ(g.graph->AddFilter(board.Get(), L"CapDev"), S_OK);
    }
    template <class T>
    HRESULT Find(const GUID* category, REFIID iid, ComPtr<T>& out)
    {
        return g.builder->FindInterface(category, nullptr, board.Get(), iid, out.PutVoid());
    }
    ComPtr<IAMStreamConfig> Config(const GUID& category)
    {
        ComPtr<IAMStreamConfig> config;
        EXPECT_EQ(Find(&category, IID_IAMStreamConfig, config), S_OK);
        return config;
    }
    // The program's way: first UYVY capability, edited to the target, then SetFormat.
    static HRESULT RequestFormat(IAMStreamConfig* config, LONG w, LONG h, REFERENCE_TIME d,
                                 const GUID& subtype = MEDIASUBTYPE_UYVY)
    {
        int count = 0, size = 0;
        if (FAILED(config->GetNumberOfCapabilities(&count, &size))) return E_FAIL;
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            VIDEO_STREAM_CONFIG_CAPS caps;
            if (config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)) != S_OK) continue;
            UniqueMediaType owner(mt);
            if (mt->subtype != subtype || mt->formattype != FORMAT_VideoInfo) continue;
            auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
            vih->bmiHeader.biWidth = w;
            vih->bmiHeader.biHeight = h;
            vih->AvgTimePerFrame = d;
            vih->bmiHeader.biSizeImage = w * 2 * h;
            return config->SetFormat(mt);  // lSampleSize stays the capability's
        }
        return E_FAIL;
    }
    static VIDEOINFOHEADER Current(IAMStreamConfig* config)
    {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEOINFOHEADER vih = {};
        if (config->GetFormat(&mt) == S_OK) {
            UniqueMediaType owner(mt);
            if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof vih)
                vih = *reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
        }
        return vih;
    }
    void TearDown() override
    {
        board = nullptr;
        EXPECT_EQ(g.Close(), 0u);
        StandInsTest::TearDown();
    }

    Graph g;
    ComPtr<IBaseFilter> board;
};

}  // namespace

TEST_F(Board, ListedOnceWithCrossbarAndTunerUpstream)
{
    auto names = DeviceNames(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(std::count(names.begin(), names.end(), std::wstring(BoardName)), 1);
    AddBoard();

    ComPtr<IAMCrossbar> crossbar;
    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(Find(&LOOK_UPSTREAM_ONLY, IID_IAMCrossbar, crossbar), S_OK);
    ASSERT_EQ(Find(&LOOK_UPSTREAM_ONLY, IID_IAMTVTuner, tuner), S_OK);
    ComPtr<IAMStreamConfig> capture = Config(PIN_CATEGORY_CAPTURE), preview = Config(PIN_CATEGORY_PREVIEW);
    EXPECT_TRUE(capture && preview);
    EXPECT_NE(capture.Get(), preview.Get());

    LONG outputs = 0, inputs = 0;
    ASSERT_EQ(crossbar->get_PinCounts(&outputs, &inputs), S_OK);
    ASSERT_EQ(outputs, 2);
    ASSERT_EQ(inputs, 4);
    const struct {
        BOOL input;
        LONG index, type, related;
    } pins[] = {
        {TRUE, 0, PhysConn_Video_Composite, -1},    {TRUE, 1, PhysConn_Video_SVideo, -1},
        {TRUE, 2, PhysConn_Video_Tuner, 3},         {TRUE, 3, PhysConn_Audio_Tuner, 2},
        {FALSE, 0, PhysConn_Video_VideoDecoder, 1}, {FALSE, 1, PhysConn_Audio_AudioDecoder, 0},
    };
    for (auto p : pins) {
        LONG related = 0, type = 0;
        EXPECT_EQ(crossbar->get_CrossbarPinInfo(p.input, p.index, &related, &type), S_OK);
        EXPECT_EQ(type, p.type) << (p.input ? "input " : "output ") << p.index;
        EXPECT_EQ(related, p.related) << (p.input ? "input " : "output ") << p.index;
    }
    LONG related, type;
    EXPECT_EQ(crossbar->get_CrossbarPinInfo(TRUE, 4, &related, &type), E_INVALIDARG);

    const struct {
        LONG out, in;
        HRESULT hr;
    } routes[] = {
        {0, 1, S_OK},         {0, 2, S_OK},         {1, 3, S_OK},         {0, 3, E_INVALIDARG},
        {1, 0, E_INVALIDARG}, {2, 0, E_INVALIDARG}, {0, 4, E_INVALIDARG}, {0, -1, S_OK},
    };
    for (auto r : routes) EXPECT_EQ(crossbar->Route(r.out, r.in), r.hr) << r.out << " <- " << r.in;
    EXPECT_EQ(crossbar->Route(0, 1), S_OK);
    LONG routed = -1;
    EXPECT_EQ(crossbar->get_IsRoutedTo(0, &routed), S_OK);
    EXPECT_EQ(routed, 1);

    EXPECT_EQ(tuner->put_CountryCode(81), S_OK);
    const struct {
        LONG channel;
        HRESULT hr;
    } channels[] = {{1, S_OK}, {62, S_OK}, {0, E_INVALIDARG}, {63, E_INVALIDARG}, {27, S_OK}};
    for (auto c : channels) EXPECT_EQ(tuner->put_Channel(c.channel, -1, -1), c.hr) << c.channel;
    LONG channel = 0, video = 0, audio = 0;
    EXPECT_EQ(tuner->get_Channel(&channel, &video, &audio), S_OK);
    EXPECT_EQ(channel, 27);
}

TEST_F(Board, StreamConfigRoundTripsEverySizeAndDuration)
{
    AddBoard();
    for (const GUID* category : {&PIN_CATEGORY_CAPTURE, &PIN_CATEGORY_PREVIEW}) {
        ComPtr<IAMStreamConfig> config = Config(*category);
        ASSERT_TRUE(config);
        // The first capability is not UYVY; the program must look further.
        AM_MEDIA_TYPE* first = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        ASSERT_EQ(config->GetStreamCaps(0, &first, reinterpret_cast<BYTE*>(&caps)), S_OK);
        EXPECT_NE(first->subtype, MEDIASUBTYPE_UYVY);
        EXPECT_EQ(config->SetFormat(first), VFW_E_INVALIDMEDIATYPE)
            << "a listed type the board does not deliver";
        DeleteMediaType(first);

        for (auto s : Sizes) {
            for (REFERENCE_TIME d : Durations) {
                SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " @" << d);
                ASSERT_EQ(RequestFormat(config.Get(), s.width, s.height, d), S_OK);
                VIDEOINFOHEADER now = Current(config.Get());
                EXPECT_EQ(now.bmiHeader.biWidth, s.width);
                EXPECT_EQ(now.bmiHeader.biHeight, s.height);
                EXPECT_EQ(now.AvgTimePerFrame, d);
                EXPECT_EQ(now.bmiHeader.biSizeImage, DWORD(s.width * 2 * s.height));
            }
        }
        const struct {
            LONG w, h;
            REFERENCE_TIME d;
        } refused[] = {
            {800, 600, 333667}, {1920, 1080, 400000}, {1920, -1080, 333667}, {1366, 768, 166833}, {0, 0, 0},
        };
        ASSERT_EQ(RequestFormat(config.Get(), 1280, 720, 166833), S_OK);
        for (auto r : refused) {
            EXPECT_EQ(RequestFormat(config.Get(), r.w, r.h, r.d), VFW_E_INVALIDMEDIATYPE)
                << r.w << "x" << r.h << " @" << r.d;
        }
        EXPECT_EQ(Current(config.Get()).bmiHeader.biWidth, 1280)
            << "a refused format changed the one in force";
        EXPECT_EQ(config->SetFormat(nullptr), E_POINTER);
    }
}

TEST_F(Board, GrabbedFramesShowSizeInputAndChannelOnTheGraphClock)
{
    AddBoard();
    ComPtr<IAMCrossbar> crossbar;
    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(Find(&LOOK_UPSTREAM_ONLY, IID_IAMCrossbar, crossbar), S_OK);
    ASSERT_EQ(Find(&LOOK_UPSTREAM_ONLY, IID_IAMTVTuner, tuner), S_OK);
    ASSERT_EQ(crossbar->Route(0, 1), S_OK);  // SVideo
    ASSERT_EQ(tuner->put_Channel(27, -1, -1), S_OK);
    ASSERT_EQ(RequestFormat(Config(PIN_CATEGORY_CAPTURE).Get(), 1280, 720, 166833), S_OK);

    Grabber grab(g.graph.Get(), MEDIATYPE_Video, MEDIASUBTYPE_UYVY, L"SampGrab");
    ASSERT_EQ(grab.ConnectFrom(g.graph.Get(), Pin(board.Get(), L"Capture").Get()), S_OK);
    ComPtr<IMediaFilter> mf;
    g.graph.QueryTo(mf);
    ComPtr<IFilterGraph> fg;
    g.graph.QueryTo(fg);
    ASSERT_EQ(fg->SetDefaultSyncSource(), S_OK);
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(mf->GetSyncSource(clock.Put()), S_OK);
    ASSERT_TRUE(clock);

    ASSERT_EQ(g.control->Pause(), S_FALSE) << "a live source cannot cue";
    Sleep(200);
    EXPECT_EQ(grab.recorder.Count(), 0u) << "frames while paused";
    ASSERT_EQ(g.control->Stop(), S_OK);
    REFERENCE_TIME before = 0;
    clock->GetTime(&before);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(WaitFor([&] { return grab.recorder.Count() >= 20; }, testsupport::Ceiling));
    g.control->Stop();

    std::lock_guard<std::mutex> lock(grab.recorder.mutex);
    auto& s = grab.recorder.samples;
    ASSERT_GE(s.size(), 20u);
    for (size_t i = 0; i < s.size(); ++i) {
        ASSERT_TRUE(s[i].timed);
        EXPECT_EQ(s[i].length, 1280 * 720 * 2);
        EXPECT_EQ(s[i].stop - s[i].start, 166833);
        EXPECT_EQ(s[i].start % 166833, 0) << "times lie on the frame grid";
        if (i) {
            EXPECT_GT(s[i].start, s[i - 1].start);
        }
    }
    // 20 frames at 59.94 fps cover about a third of a second of real time.
    REFERENCE_TIME span = s.back().start - s.front().start;
    EXPECT_GE(span, 19 * 166833);

    picture::PatternTag tag;
    ASSERT_TRUE(picture::ReadPatternTag(grab.recorder.last.data(), 1280 * 2, 1280, 720, &tag));
    EXPECT_EQ(tag.width, 1280);
    EXPECT_EQ(tag.height, 720);
    EXPECT_EQ(tag.inputCode, PhysConn_Video_SVideo);
    EXPECT_EQ(tag.channel, 27);
    EXPECT_EQ(REFERENCE_TIME(tag.frame), s.back().start / 166833) << "frame counter follows the clock";
}

TEST_F(Board, DroppedFrameCountersFollowDeliveriesAndInjectedDrops)
{
    AddBoard();
    ASSERT_EQ(RequestFormat(Config(PIN_CATEGORY_CAPTURE).Get(), 640, 480, 333667), S_OK);
    Grabber grab(g.graph.Get(), MEDIATYPE_Video, MEDIASUBTYPE_UYVY, L"SampGrab");
    ASSERT_EQ(grab.ConnectFrom(g.graph.Get(), Pin(board.Get(), L"Capture").Get()), S_OK);
    // As the recorder finds them: from downstream, with no category.
    ComPtr<IAMDroppedFrames> counters;
    ASSERT_EQ(
        g.builder->FindInterface(nullptr, nullptr, grab.sink.Get(), IID_IAMDroppedFrames, counters.PutVoid()),
        S_OK);

    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(WaitFor([&] { return grab.recorder.Count() >= 10; }, testsupport::Ceiling));
    LONG delivered = 0, dropped = 0;
    EXPECT_EQ(counters->GetNumNotDropped(&delivered), S_OK);
    EXPECT_EQ(counters->GetNumDropped(&dropped), S_OK);
    EXPECT_GE(delivered, 10);
    LONG droppedBefore = dropped;

    RigConfig::Set(L"InjectDrops", 5);
    ASSERT_TRUE(WaitFor(
        [&] {
            counters->GetNumDropped(&dropped);
            return dropped >= droppedBefore + 5;
        },
        3000));
    Sleep(300);
    counters->GetNumNotDropped(&delivered);
    g.control->Stop();
    LONG received = static_cast<LONG>(grab.recorder.Count());
    EXPECT_NEAR(delivered, received, 1) << "delivered frames are the ones that arrived";

    // The recorded frames skip the dropped slots: the gaps add up to the drops.
    std::lock_guard<std::mutex> lock(grab.recorder.mutex);
    auto& s = grab.recorder.samples;
    LONGLONG gaps = 0;
    for (size_t i = 1; i < s.size(); ++i) gaps += (s[i].start - s[i - 1].start) / 333667 - 1;
    counters->GetNumDropped(&dropped);
    EXPECT_EQ(gaps, dropped);
    LONG frames[8], copied = 0;
    EXPECT_EQ(counters->GetDroppedInfo(8, frames, &copied), S_OK);
    EXPECT_EQ(copied, std::min<LONG>(dropped, 8));
}

// As a Smart Tee's preview output: frames without times, shown as they come, while
// the capture pin of the same board stamps its frames.
TEST_F(Board, PreviewFramesCarryNoTimes)
{
    AddBoard();
    Grabber grab(g.graph.Get(), MEDIATYPE_Video, MEDIASUBTYPE_UYVY, L"SampGrab");
    ASSERT_EQ(grab.ConnectFrom(g.graph.Get(), Pin(board.Get(), L"Preview").Get()), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(WaitFor([&] { return grab.recorder.Count() >= 5; }, testsupport::Ceiling));
    g.control->Stop();
    std::lock_guard<std::mutex> lock(grab.recorder.mutex);
    for (const auto& s : grab.recorder.samples) EXPECT_FALSE(s.timed);
}

TEST_F(Board, PreviewPinRendersIntoVmr7WithoutSmartTee)
{
    AddBoard();
    ASSERT_EQ(RequestFormat(Config(PIN_CATEGORY_PREVIEW).Get(), 1920, 1080, 333667), S_OK);
    auto vmr = Create<IBaseFilter>(CLSID_VideoMixingRenderer, IID_IBaseFilter);
    ASSERT_TRUE(vmr);
    ASSERT_EQ(g.graph->AddFilter(vmr.Get(), L"VMR7"), S_OK);
    ASSERT_EQ(g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, board.Get(), nullptr, vmr.Get()), S_OK);
    ComPtr<IPin> peer;
    ASSERT_EQ(Pin(board.Get(), L"Preview")->ConnectedTo(peer.Put()), S_OK);
    PIN_INFO info;
    peer->QueryPinInfo(&info);
    EXPECT_EQ(info.pFilter, vmr.Get());
    if (info.pFilter) info.pFilter->Release();
    for (auto& name : FilterNames(g.graph.Get())) EXPECT_NE(name.rfind(L"Smart Tee", 0), 0u);

    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    OAFilterState state;
    EXPECT_EQ(g.control->GetState(2000, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    ComPtr<IMediaEvent> events;
    g.graph.QueryTo(events);
    WaitFor([] { return false; }, 1000);
    long code = 0;
    LONG_PTR p1, p2;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        EXPECT_NE(code, EC_ERRORABORT);
        events->FreeEventParams(code, p1, p2);
    }
    vmr = nullptr;
}

TEST_F(Board, CaptureOnlyModelGetsTheBuildersSmartTee)
{
    Configure({{L"Model", L"capture"}});
    AddBoard();
    EXPECT_FALSE(Pin(board.Get(), L"Preview"));
    ComPtr<IAMStreamConfig> preview;
    EXPECT_NE(Find(&PIN_CATEGORY_PREVIEW, IID_IAMStreamConfig, preview), S_OK);
    ASSERT_EQ(RequestFormat(Config(PIN_CATEGORY_CAPTURE).Get(), 1280, 720, 166833), S_OK);

    auto vmr = Create<IBaseFilter>(CLSID_VideoMixingRenderer, IID_IBaseFilter);
    ASSERT_EQ(g.graph->AddFilter(vmr.Get(), L"VMR7"), S_OK);
    HRESULT hr = g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, board.Get(), nullptr, vmr.Get());
    EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    // The tee the builder inserted, found by its class.
    std::vector<std::wstring> tees;
    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(g.graph->EnumFilters(filters.Put()), S_OK);
    ComPtr<IBaseFilter> f;
    while (filters->Next(1, f.Put(), nullptr) == S_OK) {
        CLSID clsid;
        if (SUCCEEDED(f->GetClassID(&clsid)) && clsid == CLSID_SmartTee) tees.push_back(FilterName(f.Get()));
    }
    ASSERT_EQ(tees.size(), 1u);
    // Known difference: Windows names it "Smart Tee"; Wine 8 lets the graph number
    // it ("0001"). This turns red when Wine names it as Windows does.
    EXPECT_NE(tees[0].rfind(L"Smart Tee", 0), 0u) << "Wine now names the tee \"Smart Tee\"";
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    OAFilterState state;
    EXPECT_EQ(g.control->GetState(2000, &state), S_OK);
    vmr = nullptr;
}

TEST_F(Board, AviDecompressorTakesUyvyIntoVmr7)
{
    AddBoard();
    ASSERT_EQ(RequestFormat(Config(PIN_CATEGORY_PREVIEW).Get(), 720, 480, 333667), S_OK);
    auto avidec = Create<IBaseFilter>(CLSID_AVIDec, IID_IBaseFilter);
    auto vmr = Create<IBaseFilter>(CLSID_VideoMixingRenderer, IID_IBaseFilter);
    ASSERT_TRUE(avidec && vmr);
    ASSERT_EQ(g.graph->AddFilter(avidec.Get(), L"AviDcmp"), S_OK);
    ASSERT_EQ(g.graph->AddFilter(vmr.Get(), L"VMR7"), S_OK);
    ASSERT_EQ(g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, board.Get(), nullptr, avidec.Get()),
              S_OK)
        << "no UYVY decompressor for the AVI Decompressor";
    ASSERT_EQ(g.builder->RenderStream(nullptr, nullptr, avidec.Get(), nullptr, vmr.Get()), S_OK);
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(FirstPin(avidec.Get(), PINDIR_OUTPUT, PinState::Connected)->ConnectionMediaType(&mt), S_OK);
    EXPECT_TRUE(mt.subtype == MEDIASUBTYPE_RGB24 || mt.subtype == MEDIASUBTYPE_RGB32) << "not RGB out";
    FreeMediaType(mt);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    OAFilterState state;
    EXPECT_EQ(g.control->GetState(2000, &state), S_OK);
    WaitFor([] { return false; }, 500);
    avidec = nullptr;
    vmr = nullptr;
}
