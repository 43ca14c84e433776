// The processing filters and Lumaro as a video renderer meets them while the graph
// runs on its clock: untimed preview frames and late capture frames timed from
// their arrival, a flush while the renderer holds the first field, a renderer's
// quality message on its way upstream, and the types a renderer proposes when
// its surface changes.
#include "CPaddingAllocator.h"
#include "CPushSource.h"
#include "CRecordingSink.h"
#include "FilterRun.h"
#include "common/ComPtr.h"
#include "common/HResult.h"
#include "common/Owners.h"
#include "common/VideoFormat.h"
#include "filter/IYCEx.h"
#include "procfilters/ProcessingControls.h"
#include "support/GraphReadback.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <dvdmedia.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr LONG W = 64, H = 48;
constexpr LONG RowBytes = W * 2;
constexpr REFERENCE_TIME Duration = 333667;

std::function<void(IBaseFilter*)> WithMode(int mode)
{
    return [mode](IBaseFilter* f) {
        ComPtr<IDeintCtrl> ctrl;
        ASSERT_EQ(ComPtr<IBaseFilter>(f).QueryTo(ctrl), S_OK);
        ASSERT_EQ(ctrl->SetMode(mode), S_OK);
    };
}

// push source -> filter -> renderer, on the graph's default clock.
struct PushGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> filter, sourceFilter, sinkFilter;
    peers::CPushSource* source = nullptr;
    CBaseFilter* sink = nullptr;

    // renderer: a filter of the test with one input pin, or null for a recording sink.
    void Build(const CLSID& clsid, const std::function<void(IBaseFilter*)>& configure,
               CBaseFilter* renderer = nullptr, peers::SinkSetup setup = {})
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        ASSERT_EQ(graph.QueryTo(control), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()),
                  S_OK);
        if (configure) configure(filter.Get());
        source = new peers::CPushSource(VideoType(W, H), RowBytes * H);
        sourceFilter = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(source));
        sink = renderer ? renderer : new peers::CRecordingSink(setup);
        sinkFilter = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(sink));
        ASSERT_EQ(graph->AddFilter(sourceFilter.Get(), L"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(filter.Get(), L"Filter"), S_OK);
        ASSERT_EQ(graph->AddFilter(sinkFilter.Get(), L"Renderer"), S_OK);
        ASSERT_EQ(graph->ConnectDirect(source->Pin(), Pin(PINDIR_INPUT).Get(), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(Pin(PINDIR_OUTPUT).Get(), sink->GetPin(0), nullptr), S_OK);
        ComPtr<IFilterGraph> fg;
        ASSERT_EQ(graph.QueryTo(fg), S_OK);
        ASSERT_EQ(fg->SetDefaultSyncSource(), S_OK);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
    }

    peers::CRecordingSink* Recorder() const { return static_cast<peers::CRecordingSink*>(sink); }
    ComPtr<IPin> Pin(PIN_DIRECTION dir) const { return testsupport::FirstPin(filter.Get(), dir); }

    ~PushGraph()
    {
        if (control) Ignore(control->Stop());
        if (graph) {
            Ignore(graph->RemoveFilter(sourceFilter.Get()));
            Ignore(graph->RemoveFilter(filter.Get()));
            Ignore(graph->RemoveFilter(sinkFilter.Get()));
        }
    }
};

peers::PushedFrame Untimed(const Frame& bytes)
{
    peers::PushedFrame f;
    f.bytes = bytes;
    f.sync = true;
    return f;
}

Frame Flat(uint8_t luma)
{
    Frame f(RowBytes * H);
    for (size_t i = 0; i < f.size(); ++i) f[i] = (i & 1) ? luma : 128;
    return f;
}

}  // namespace

// The board's preview (and a Smart Tee's) sends no times, a capture stream arrives
// when its frame has ended. Without times of their own the two fields of a frame
// would be drawn one right after the other.
TEST(RendererFacing, FieldsAndFilmFramesGetTimesFromTheirArrival)
{
    struct Case {
        const char* label;
        CLSID clsid;
        std::function<void(IBaseFilter*)> configure;
        bool late;  // stamped one frame late, as a capture pin delivers
        bool film;
    };
    const Case cases[] = {
        {"Deint fields, untimed", CLSID_Deint, WithMode(DeintMode_Fields), false, false},
        {"Deint fields, late", CLSID_Deint, WithMode(DeintMode_Fields), true, false},
        {"HWDeint, untimed", CLSID_HWDeint, nullptr, false, false},
        {"inverse telecine, untimed", CLSID_Deint, WithMode(DeintMode_InverseTelecine), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<Frame> frames = c.film ? Telecined(W, H, 24) : std::vector<Frame>(8, Flat(90));
        PushGraph g;
        g.Build(c.clsid, c.configure);
        if (HasFatalFailure()) return;
        // Where each output came from, and when its input was sent.
        std::vector<REFERENCE_TIME> sent;
        std::vector<size_t> inputOf;
        for (size_t n = 0; n < frames.size(); ++n) {
            peers::PushedFrame f = Untimed(frames[n]);
            REFERENCE_TIME now = 0;
            ASSERT_EQ(g.source->StreamTime(&now), S_OK);
            if (c.late) {
                f.timed = true;
                f.start = now - Duration;
                f.stop = now;
            }
            sent.push_back(now);
            ASSERT_EQ(g.source->Push(f), S_OK);
            inputOf.resize(g.Recorder()->Count(), n);
        }
        const std::vector<peers::ReceivedSample> s = g.Recorder()->Samples();
        ASSERT_EQ(s.size(), c.film ? 24u : 2 * frames.size());
        for (size_t i = 0; i < s.size(); ++i) {
            ASSERT_EQ(s[i].timeResult, S_OK) << "output " << i;
            EXPECT_GE(s[i].start, sent[inputOf[i]]) << "output " << i << " due before its input came";
            if (i > 0) {
                EXPECT_GE(s[i].start, s[i - 1].stop) << "output " << i << " overlaps the one before";
            }
        }
        if (!c.film) {
            for (size_t i = 0; i < s.size(); i += 2) {
                EXPECT_EQ(s[i + 1].start - s[i].start, Duration / 2) << "frame " << i / 2;
                EXPECT_EQ(s[i + 1].stop - s[i].start, Duration) << "frame " << i / 2;
            }
        } else {
            // Locked on the cadence: four film frames per five inputs, 5/4 of a frame apart
            // within each cycle of inputs.
            int spaced = 0;
            for (size_t i = 12; i < s.size(); ++i) {
                if (inputOf[i] - inputOf[i - 1] > 1) continue;  // a new cycle starts at its own arrival
                const REFERENCE_TIME gap = s[i].start - s[i - 1].start;
                EXPECT_GE(gap, 417083) << "at output " << i;
                EXPECT_LE(gap, 417085) << "at output " << i;
                ++spaced;
            }
            EXPECT_GE(spaced, 6);
        }
    }
}

namespace {

// A renderer that holds the first sample it gets until a flush releases it, and
// then answers as a flushing renderer does (S_FALSE) or as one that already let
// the sample go (S_OK). It records what comes after the flush has ended.
class CHoldingRenderer;

class CHoldingPin : public CBaseInputPin {
public:
    CHoldingPin(CHoldingRenderer* r, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        return mt->subtype == MEDIASUBTYPE_UYVY ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

private:
    CHoldingRenderer* m_pRenderer;
};

class CHoldingRenderer : public CBaseFilter {
public:
    explicit CHoldingRenderer(HRESULT releasedAnswer)
        : CBaseFilter("Holding renderer", nullptr, CLSID_NULL),
          m_Answer(releasedAnswer),
          m_hHolding(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_hReleased(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        HRESULT hr = S_OK;
        m_pPin = new CHoldingPin(this, &hr);
    }
    ~CHoldingRenderer() override { delete m_pPin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? m_pPin : nullptr; }

    const HRESULT m_Answer;
    UniqueHandle m_hHolding, m_hReleased;
    std::atomic<bool> m_bFlushEnded{false};
    std::atomic<int> m_Received{0}, m_AfterFlush{0};

private:
    CHoldingPin* m_pPin;
};

CHoldingPin::CHoldingPin(CHoldingRenderer* r, HRESULT* phr)
    : CBaseInputPin("Holding pin", r, phr, L"In"), m_pRenderer(r)
{}

STDMETHODIMP CHoldingPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    if (m_pRenderer->m_bFlushEnded) ++m_pRenderer->m_AfterFlush;
    if (m_pRenderer->m_Received++ > 0) return S_OK;
    SetEvent(m_pRenderer->m_hHolding.Get());
    if (WaitForSingleObject(m_pRenderer->m_hReleased.Get(), 10000) != WAIT_OBJECT_0) return E_FAIL;
    return m_pRenderer->m_Answer;
}

STDMETHODIMP CHoldingPin::BeginFlush()
{
    const HRESULT hr = CBaseInputPin::BeginFlush();
    SetEvent(m_pRenderer->m_hReleased.Get());
    return hr;
}

STDMETHODIMP CHoldingPin::EndFlush()
{
    m_pRenderer->m_bFlushEnded = true;
    return CBaseInputPin::EndFlush();
}

}  // namespace

TEST(RendererFacing, NoFieldFromBeforeAFlushArrivesAfterIt)
{
    struct Case {
        const char* label;
        CLSID clsid;
        std::function<void(IBaseFilter*)> configure;
        HRESULT answer;
    };
    const Case cases[] = {
        {"Deint fields, renderer answers S_FALSE", CLSID_Deint, WithMode(DeintMode_Fields), S_FALSE},
        {"Deint fields, renderer answers S_OK", CLSID_Deint, WithMode(DeintMode_Fields), S_OK},
        {"HWDeint, renderer answers S_FALSE", CLSID_HWDeint, nullptr, S_FALSE},
        {"HWDeint, renderer answers S_OK", CLSID_HWDeint, nullptr, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* renderer = new CHoldingRenderer(c.answer);
        PushGraph g;
        g.Build(c.clsid, c.configure, renderer);
        if (HasFatalFailure()) return;
        HRESULT pushed = E_FAIL;
        std::thread upstream([&] { pushed = g.source->Push(Untimed(Flat(100))); });
        ASSERT_EQ(WaitForSingleObject(renderer->m_hHolding.Get(), 10000), WAIT_OBJECT_0);
        // What the upstream filter does on a seek or a format change.
        ComPtr<IPin> input = g.Pin(PINDIR_INPUT);
        EXPECT_EQ(input->BeginFlush(), S_OK);
        EXPECT_EQ(input->EndFlush(), S_OK);
        upstream.join();
        EXPECT_EQ(renderer->m_AfterFlush, 0) << "a field from before the flush came after it";
        if (c.answer == S_FALSE) {
            EXPECT_EQ(pushed, S_FALSE);
            EXPECT_EQ(renderer->m_Received, 1) << "the second field went to a flushing renderer";
        }
        // The stream goes on after the flush.
        ASSERT_EQ(g.source->Push(Untimed(Flat(110))), S_OK);
        EXPECT_EQ(renderer->m_AfterFlush, 2);
    }
}

TEST(RendererFacing, RenderersQualityMessageReachesTheSource)
{
    const struct {
        const char* label;
        CLSID clsid;
    } cases[] = {{"Lumaro", CLSID_Lumaro},
                 {"Deint", CLSID_Deint},
                 {"HWDeint", CLSID_HWDeint},
                 {"Smooth", CLSID_Smooth}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PushGraph g;
        g.Build(c.clsid, nullptr);
        if (HasFatalFailure()) return;
        // The renderer tells the pin it is connected to that it runs late.
        ComPtr<IPin> output = g.Pin(PINDIR_OUTPUT);
        ComPtr<IQualityControl> quality;
        ASSERT_EQ(output.QueryTo(quality), S_OK);
        Quality q = {Famine, 500, -123456, 1000000};
        EXPECT_EQ(quality->Notify(g.sinkFilter.Get(), q), S_OK);
        EXPECT_EQ(g.source->Pin()->Notifications(), 1);
        EXPECT_EQ(g.source->Pin()->LastLate(), -123456);
        EXPECT_EQ(g.source->Pin()->LastSender(), g.filter.Get()) << "sent in the filter's name";
    }
}

namespace {

CMediaType Proposal(const GUID& subtype, DWORD fourcc, WORD bits, LONG width, RECT target)
{
    CMediaType mt;
    EXPECT_EQ(mt.SetVideoInfo(subtype, width, H, bits, fourcc, Duration), S_OK);
    mt.VideoInfo()->rcSource = {0, 0, W, H};
    mt.VideoInfo()->rcTarget = target;
    return mt;
}

CMediaType Vih2Proposal()
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_UYVY);
    mt.SetFormatType(&FORMAT_VideoInfo2);
    VIDEOINFOHEADER2 v2 = {};
    v2.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v2.bmiHeader.biWidth = W;
    v2.bmiHeader.biHeight = H;
    v2.bmiHeader.biBitCount = 16;
    v2.bmiHeader.biCompression = video::FourccUyvy;
    v2.bmiHeader.biSizeImage = RowBytes * H;
    EXPECT_EQ(mt.SetFormat(reinterpret_cast<BYTE*>(&v2), sizeof(v2)), S_OK);
    mt.SetSampleSize(RowBytes * H);
    return mt;
}

}  // namespace

// A renderer whose surface changes asks the upstream pin with QueryAccept and
// attaches the type to a buffer of its own allocator only after S_OK; frames are
// then written in that type, and in the old one again when it switches back.
TEST(RendererFacing, QueryAcceptSaysYesOnlyToWhatTheFilterWrites)
{
    constexpr LONG Wide = W + 32;
    const RECT whole = {0, 0, W, H}, none = {0, 0, 0, 0};
    const struct {
        const char* label;
        CMediaType proposal;
        HRESULT answer;
        LONG strideInForce;  // row length of the frames written next
    } steps[] = {
        {"wider stride", Proposal(MEDIASUBTYPE_UYVY, video::FourccUyvy, 16, Wide, whole), S_OK, Wide * 2},
        {"YUY2 of the same size", Proposal(MEDIASUBTYPE_YUY2, video::FourccYuy2, 16, W, none), S_FALSE,
         Wide * 2},
        {"original stride again", Proposal(MEDIASUBTYPE_UYVY, video::FourccUyvy, 16, W, none), S_OK,
         RowBytes},
        {"RGB32 of the same size", Proposal(MEDIASUBTYPE_RGB32, BI_RGB, 32, W, none), S_FALSE, RowBytes},
        {"target offset in the row",
         Proposal(MEDIASUBTYPE_UYVY, video::FourccUyvy, 16, Wide, {32, 0, 32 + W, H}), S_FALSE, RowBytes},
        {"VIDEOINFOHEADER2", Vih2Proposal(), S_FALSE, RowBytes},
    };
    const struct {
        const char* label;
        CLSID clsid;
    } filters[] = {{"Lumaro", CLSID_Lumaro}, {"Smooth", CLSID_Smooth}};
    const Frame frame = Flat(77);
    for (const auto& f : filters) {
        SCOPED_TRACE(f.label);
        // Its own allocator, with buffers for the widest surface.
        auto* allocator = new peers::CPaddingAllocator(steps[0].proposal);
        allocator->AttachToNext(VideoType(W, H));
        peers::SinkSetup setup;
        setup.keepBytes = true;
        setup.allocator = ComPtr<IMemAllocator>(allocator);
        PushGraph g;
        g.Build(f.clsid, nullptr, nullptr, setup);
        if (HasFatalFailure()) return;
        ComPtr<IPin> output = g.Pin(PINDIR_OUTPUT);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.label);
            const HRESULT answer = output->QueryAccept(&step.proposal);
            EXPECT_EQ(answer, step.answer);
            if (answer == S_OK) allocator->AttachToNext(step.proposal);
            g.Recorder()->Clear();
            ASSERT_EQ(g.source->Push(Untimed(frame)), S_OK);
            const std::vector<peers::ReceivedSample> s = g.Recorder()->Samples();
            ASSERT_EQ(s.size(), 1u);
            ASSERT_EQ(s[0].length, step.strideInForce * H);
            for (int y = 0; y < H; ++y)
                ASSERT_EQ(std::memcmp(&s[0].bytes[y * step.strideInForce], &frame[y * RowBytes], RowBytes), 0)
                    << "row " << y;
        }
    }
}
