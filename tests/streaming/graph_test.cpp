// The layer's filters in the system's filter graph manager: source -> transform ->
// sink (the test's own, or the system's Null Renderer), run, paused, stopped,
// flushed and reconnected while samples flow.
#include "support/Await.h"
#include "TestFilters.h"
#include "TestSupport.h"
#include "../../common/ComPtr.h"
#include "support/SystemFilterIds.h"

namespace {

// One graph with the three filters; each filter also holds one reference of the test.
struct Chain {
    IGraphBuilder* graph = nullptr;
    peers::CFrameSource* source = nullptr;
    CTestTransform* transform = nullptr;
    peers::CRecordingSink* sink = nullptr;  // null when the Null Renderer is the sink
    IBaseFilter* renderer = nullptr;
    IPin* rendererIn = nullptr;

    explicit Chain(int outputsPerInput = 1, bool nullRenderer = false)
    {
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         reinterpret_cast<void**>(&graph)));
        source = new peers::CFrameSource(TestType());
        source->AddRef();
        transform = new CTestTransform(outputsPerInput);
        transform->AddRef();
        EXPECT_EQ(S_OK, graph->AddFilter(source, L"Source"));
        EXPECT_EQ(S_OK, graph->AddFilter(transform, L"Transform"));
        if (nullRenderer) {
            EXPECT_EQ(S_OK, CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IBaseFilter, reinterpret_cast<void**>(&renderer)));
            EXPECT_EQ(S_OK, graph->AddFilter(renderer, L"Null"));
            ComPtr<IEnumPins> pins;
            renderer->EnumPins(pins.Put());
            pins->Next(1, &rendererIn, nullptr);
        } else {
            sink = new peers::CRecordingSink();
            sink->AddRef();
            EXPECT_EQ(S_OK, graph->AddFilter(sink, L"Sink"));
        }
    }

    IPin* SinkIn() const { return sink ? static_cast<IPin*>(sink->Pin()) : rendererIn; }

    HRESULT Connect()
    {
        HRESULT hr = graph->ConnectDirect(source->Stream(), transform->InputPin(), nullptr);
        if (FAILED(hr)) return hr;
        return graph->ConnectDirect(transform->OutputPin(), SinkIn(), nullptr);
    }

    HRESULT Run() { return Control(graph, &IMediaControl::Run); }
    HRESULT Pause() { return Control(graph, &IMediaControl::Pause); }
    HRESULT Stop() { return Control(graph, &IMediaControl::Stop); }

    // Releases the graph first, then the filters: every last Release is 0.
    void Close()
    {
        EXPECT_EQ(S_OK, Stop());
        if (rendererIn) rendererIn->Release();
        EXPECT_EQ(0u, ReleaseLast(graph));
        EXPECT_EQ(0u, ReleaseLast(source));
        EXPECT_EQ(0u, ReleaseLast(transform));
        if (sink) {
            EXPECT_EQ(0u, ReleaseLast(sink));
        }
        if (renderer) {
            EXPECT_EQ(0u, ReleaseLast(renderer));
        }
    }
};

}  // namespace

TEST(Graph, OneOutputPerInputKeepsTimesFlagsAndOrder)
{
    Chain c;
    ASSERT_EQ(S_OK, c.Connect());
    EXPECT_TRUE(c.transform->OutputPin()->CurrentMediaType() == TestType());
    ASSERT_EQ(S_OK, c.Run());
    EXPECT_TRUE(testsupport::Await(
        "100 samples at the sink", [&] { return c.sink->Count() >= 100; },
        [&] { return std::to_string(c.sink->Count()) + " samples"; }));
    ASSERT_EQ(S_OK, c.Stop());
    EXPECT_EQ(0, peers::CFrameStream::LiveThreads());
    EXPECT_EQ(1, c.transform->m_Starts.load());
    EXPECT_EQ(1, c.transform->m_Stops.load());

    const auto samples = c.sink->Samples();
    ASSERT_GE(samples.size(), 100u);
    EXPECT_EQ(static_cast<size_t>(c.transform->m_Received.load()), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const peers::ReceivedSample& s = samples[i];
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * FrameTime, s.start) << "sample " << i;
        EXPECT_EQ(s.start + FrameTime, s.stop) << "sample " << i;
        EXPECT_TRUE(s.sync) << "sample " << i;
        EXPECT_EQ(i == 0, s.discontinuity) << "sample " << i;
        EXPECT_EQ(static_cast<BYTE>(~static_cast<BYTE>(i)), s.first) << "transformed byte " << i;
        EXPECT_EQ(FrameWidth * FrameHeight * 2, s.length);
    }
    ExpectAllBuffersFree(c.source->Stream()->Allocator(), "source allocator");
    ExpectAllBuffersFree(c.transform->OutputPin()->Allocator(), "transform allocator");
    c.Close();
}

TEST(Graph, SeveralOrNoOutputsPerInput)
{
    for (int perInput : {2, 0}) {
        SCOPED_TRACE(perInput == 2 ? "two per input" : "every other dropped");
        Chain c(perInput);
        ASSERT_EQ(S_OK, c.Connect());
        ASSERT_EQ(S_OK, c.Run());
        EXPECT_TRUE(testsupport::Await(
            "20 samples at the sink", [&] { return c.sink->Count() >= 20; },
            [&] { return std::to_string(c.sink->Count()) + " samples"; }));
        ASSERT_EQ(S_OK, c.Stop());
        const auto samples = c.sink->Samples();
        const int transforms = c.transform->m_Received.load();
        const int delivered = c.transform->m_Delivered.load(), dropped = c.transform->m_Dropped.load();
        // Stop decommits the allocators before it waits for a Receive in flight
        // (so that one blocked on a buffer wakes up): the last Transform may not
        // have been delivered. Every output that left reached the sink.
        ASSERT_EQ(static_cast<size_t>(delivered), samples.size());
        if (perInput == 2) {
            // Each input gives two halves; the last input may have delivered only its first.
            EXPECT_LE(transforms - delivered, 1) << transforms << " transforms";
            for (size_t i = 0; i < samples.size(); ++i) {
                const REFERENCE_TIME frame = static_cast<REFERENCE_TIME>(i / 2) * FrameTime;
                const REFERENCE_TIME half = FrameTime / 2;
                EXPECT_EQ(frame + (i % 2) * half, samples[i].start) << i;
                EXPECT_EQ(frame + (i % 2 + 1) * half, samples[i].stop) << i;
                EXPECT_EQ(i == 0, samples[i].discontinuity) << i;
            }
        } else {
            // Every other input dropped: of the inputs taken, the odd ones reached the sink.
            EXPECT_LE(transforms - (delivered + dropped), 1) << transforms << " transforms";
            EXPECT_EQ(delivered, (delivered + dropped + 1) / 2) << dropped << " dropped";
            for (size_t i = 0; i < samples.size(); ++i)
                EXPECT_EQ(static_cast<REFERENCE_TIME>(2 * i) * FrameTime, samples[i].start) << i;
        }
        ExpectAllBuffersFree(c.transform->OutputPin()->Allocator(), "transform allocator");
        c.Close();
    }
}

TEST(Graph, EndOfStreamReachesOwnSinkAndSystemRenderer)
{
    {
        Chain c;
        c.source->Stream()->SetFrameLimit(5);
        ASSERT_EQ(S_OK, c.Connect());
        ASSERT_EQ(S_OK, c.Run());
        EXPECT_TRUE(testsupport::Await(
            "the end of the stream at the sink", [&] { return c.sink->EndOfStreams() == 1; },
            [&] {
                return std::to_string(c.sink->EndOfStreams()) + " ends, " + std::to_string(c.sink->Count()) +
                       " samples";
            }));
        EXPECT_EQ(5, c.sink->Count());
        c.Close();
    }
    {
        Chain c(1, true);
        c.source->Stream()->SetFrameLimit(5);
        ASSERT_EQ(S_OK, c.Connect());
        ComPtr<IMediaEvent> events;
        c.graph->QueryInterface(IID_IMediaEvent, events.PutVoid());
        // S_FALSE: the renderer completes the change when its first sample arrives.
        ASSERT_TRUE(SUCCEEDED(c.Run()));
        long code = 0;
        EXPECT_EQ(S_OK, events->WaitForCompletion(testsupport::Ceiling, &code));
        EXPECT_EQ(EC_COMPLETE, code);
        events = nullptr;
        c.Close();
    }
}

TEST(Graph, HundredStateCyclesWhileStreamingLeaveNothingBehind)
{
    Chain c;
    ASSERT_EQ(S_OK, c.Connect());
    // One cycle first: the graph's clock and worker threads exist from then on.
    ASSERT_EQ(S_OK, c.Run());
    ASSERT_EQ(S_OK, c.Stop());
    const int threadsBefore = ThreadCount();

    RunWithin(120000, "100 run/pause/stop cycles", [&] {
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(S_OK, c.Run());
            Sleep(i % 4);
            if (i % 3 == 1) {
                EXPECT_EQ(S_OK, c.Pause());
                Sleep(1);
                EXPECT_EQ(S_OK, c.Run());
            }
            if (i % 5 == 2) {
                EXPECT_EQ(S_OK, c.Pause());
            }
            EXPECT_EQ(S_OK, c.Stop());
            EXPECT_EQ(0, peers::CFrameStream::LiveThreads()) << "cycle " << i;
        }
    });
    // The cycles are too short to promise a sample on a loaded machine: one
    // more run shows that samples still get through the cycled graph.
    ASSERT_EQ(S_OK, c.Run());
    EXPECT_TRUE(testsupport::Await(
        "a sample at the sink after the cycles", [&] { return c.sink->Count() > 0; },
        [&] { return std::to_string(c.sink->Count()) + " samples"; }));
    ASSERT_EQ(S_OK, c.Stop());
    EXPECT_EQ(0, peers::CFrameStream::LiveThreads());
    EXPECT_EQ(threadsBefore, ThreadCount());
    EXPECT_EQ(102, c.transform->m_Stops.load());
    ExpectAllBuffersFree(c.source->Stream()->Allocator(), "source allocator");
    ExpectAllBuffersFree(c.transform->OutputPin()->Allocator(), "transform allocator");
    c.Close();
}

TEST(Graph, FlushUnblocksDeliveryWaitingInRenderer)
{
    // The Null Renderer holds each sample until its time on the graph clock, so the
    // source's thread waits inside Receive (holding the transform's streaming lock)
    // most of the time: a flush and a stop must still get through.
    Chain c(1, true);
    ASSERT_EQ(S_OK, c.Connect());
    // The waits are for liveness, not speed: generous, so a loaded machine passes.
    RunWithin(60000, "flush and stop while delivering", [&] {
        for (int round = 0; round < 5; ++round) {
            EXPECT_TRUE(SUCCEEDED(c.Run()));
            const int before = c.transform->m_Received.load();
            EXPECT_TRUE(testsupport::Await(
                "samples to flow again after the restart",
                [&] { return c.transform->m_Received.load() > before + 2; },
                [&] { return std::to_string(c.transform->m_Received.load() - before) + " new samples"; }))
                << "round " << round;
            // Paused, the renderer keeps the sample it has and blocks the next Receive
            // until it runs again or is flushed.
            EXPECT_TRUE(SUCCEEDED(c.Pause()));
            Sleep(30);
            EXPECT_EQ(S_OK, c.transform->InputPin()->BeginFlush());
            EXPECT_EQ(S_FALSE, c.transform->InputPin()->CheckStreaming()) << "samples refused while flushing";
            EXPECT_EQ(S_OK, c.transform->InputPin()->EndFlush());
            EXPECT_EQ(S_OK, c.Stop());
        }
    });
    EXPECT_EQ(0, peers::CFrameStream::LiveThreads());
    ExpectAllBuffersFree(c.transform->OutputPin()->Allocator(), "transform allocator");
    c.Close();
}

TEST(Graph, DisconnectReconnectAndConnectionRules)
{
    Chain c;
    // The transform's output has no types and takes no peer before its input connects.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, c.graph->ConnectDirect(c.transform->OutputPin(), c.sink->Pin(), nullptr));
    // A complete type that the transform refuses, and a partial one that nothing matches.
    CMediaType rgb;
    rgb.SetVideoInfo(MEDIASUBTYPE_RGB24, FrameWidth, FrameHeight, 24, BI_RGB, FrameTime);
    EXPECT_TRUE(FAILED(c.graph->ConnectDirect(c.source->Stream(), c.transform->InputPin(), &rgb)));
    CMediaType audio;
    audio.SetType(&MEDIATYPE_Audio);
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES,
              c.graph->ConnectDirect(c.source->Stream(), c.transform->InputPin(), &audio));
    EXPECT_FALSE(c.source->Stream()->IsConnected());
    EXPECT_FALSE(c.transform->InputPin()->IsConnected());

    ASSERT_EQ(S_OK, c.Connect());
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, c.source->Stream()->Connect(c.transform->InputPin(), nullptr));
    ASSERT_EQ(S_OK, c.Run());
    EXPECT_EQ(VFW_E_NOT_STOPPED, c.transform->OutputPin()->Disconnect());
    EXPECT_TRUE(testsupport::Await(
        "a sample at the sink", [&] { return c.sink->Count() > 0; }, [] { return "none"; }));
    ASSERT_EQ(S_OK, c.Stop());

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        IPin* pins[] = {c.source->Stream(), c.transform->InputPin(), c.transform->OutputPin(), c.sink->Pin()};
        for (IPin* p : pins) EXPECT_EQ(S_OK, c.graph->Disconnect(p));
        EXPECT_EQ(S_FALSE, c.transform->InputPin()->Disconnect());
        AM_MEDIA_TYPE mt;
        EXPECT_EQ(VFW_E_NOT_CONNECTED, c.transform->InputPin()->ConnectionMediaType(&mt));
        c.sink->Clear();
        ASSERT_EQ(S_OK, c.Connect());
        ASSERT_EQ(S_OK, c.Run());
        EXPECT_TRUE(testsupport::Await(
            "3 samples at the sink", [&] { return c.sink->Count() >= 3; },
            [&] { return std::to_string(c.sink->Count()) + " samples"; }));
        ASSERT_EQ(S_OK, c.Stop());
        EXPECT_EQ(0, c.sink->Samples().front().start) << "a new run starts its times at 0";
    }
    ExpectAllBuffersFree(c.source->Stream()->Allocator(), "source allocator");
    c.Close();
}

TEST(Graph, FilterInfoAndJoiningGraph)
{
    // A filter that brings a companion filter into every graph it joins.
    struct CWithCompanion : peers::CRecordingSink {
        IBaseFilter* m_pCompanion = nullptr;
        STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override
        {
            HRESULT hr = CBaseFilter::JoinFilterGraph(graph, name);
            if (SUCCEEDED(hr) && graph && !m_pCompanion) {
                auto* extra = new peers::CRecordingSink();
                m_pCompanion = extra;
                m_pCompanion->AddRef();
                hr = graph->AddFilter(m_pCompanion, L"Companion");
            }
            return hr;
        }
    };
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph)));
    auto* filter = new CWithCompanion();
    filter->AddRef();
    ASSERT_EQ(S_OK, graph->AddFilter(filter, L"Main"));

    IBaseFilter* found = nullptr;
    EXPECT_EQ(S_OK, graph->FindFilterByName(L"Companion", &found));
    if (found) found->Release();
    FILTER_INFO info = {};
    ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_STREQ(L"Main", info.achName);
    EXPECT_NE(nullptr, info.pGraph);
    // QueryFilterInfo handed out a reference of the graph.
    const ULONG withInfo = graph->AddRef() - 1;
    graph->Release();
    if (info.pGraph) info.pGraph->Release();
    const ULONG withoutInfo = graph->AddRef() - 1;
    graph->Release();
    EXPECT_EQ(withInfo - 1, withoutInfo);

    EXPECT_EQ(S_OK, graph->RemoveFilter(filter));
    ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_EQ(nullptr, info.pGraph);
    EXPECT_EQ(0u, ReleaseLast(graph));
    EXPECT_EQ(0u, ReleaseLast(filter->m_pCompanion));
    EXPECT_EQ(0u, ReleaseLast(filter));
}
