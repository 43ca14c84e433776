// The stand-in board's capture pin queues as a driver does: a sink that stalls
// on purpose for k frame times, against the buffer count the pin granted. Drops
// must be exactly the frames that found no free buffer, every sample must carry
// its capture time and arrive after it, and a queue that covers the stall
// loses nothing. Also the buffer negotiation of the board and audio variants.
#include "StandInsTestKit.h"

#include "Streaming.h"
#include "common/HResult.h"
#include "common/Owners.h"

#include <uuids.h>

#include <mutex>
#include <vector>

using namespace kit;

namespace {

const wchar_t* const BoardName = L"Stand-in HD Capture";
constexpr REFERENCE_TIME FrameTime = 416666;  // 24 fps: half a frame of slack is 20 ms

struct Arrival {
    REFERENCE_TIME start = -1, stop = -1, arrived = -1;
    LONGLONG frame = -1;
};

// A renderer that takes any video and, once, holds the first sample from
// m_StallFrom on until the stream time reaches releaseAt (in frame slots, plus
// half a slot): the stall a slow disk puts on a capture stream.
class CStallingSink : public CBaseFilter {
public:
    class Input : public CBaseInputPin {
    public:
        Input(CStallingSink* sink, HRESULT* phr)
            : CBaseInputPin("Stalling input", sink, phr, L"In"), m_pSink(sink)
        {}
        HRESULT CheckMediaType(const CMediaType* mt) override
        {
            return mt->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        STDMETHODIMP Receive(IMediaSample* sample) override
        {
            HRESULT hr = CBaseInputPin::Receive(sample);
            if (hr != S_OK) return hr;
            Arrival a;
            sample->GetTime(&a.start, &a.stop);
            LONGLONG mediaStop = 0;
            if (sample->GetMediaTime(&a.frame, &mediaStop) != S_OK) a.frame = -1;
            Ignore(m_pSink->StreamTime(&a.arrived));
            m_pSink->Record(a);
            if (!m_pSink->m_bStalled && a.frame >= m_pSink->m_StallFrom) {
                m_pSink->m_bStalled = true;
                const REFERENCE_TIME release =
                    (a.frame + 1 + m_pSink->m_StallFrames) * FrameTime + FrameTime / 2;
                REFERENCE_TIME now = 0;
                while (m_pSink->StreamTime(&now) == S_OK && now < release) Sleep(1);
            }
            return S_OK;
        }

    private:
        CStallingSink* m_pSink;
    };

    CStallingSink() : CBaseFilter("Stalling sink", nullptr, GUID_NULL)
    {
        HRESULT hr = S_OK;
        m_pPin = new Input(this, &hr);
    }
    ~CStallingSink() override { delete m_pPin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int i) override { return i == 0 ? m_pPin : nullptr; }

    void Record(const Arrival& a)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Arrivals.push_back(a);
    }
    std::vector<Arrival> Arrivals()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Arrivals;
    }
    LONGLONG LastFrame()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Arrivals.empty() ? -1 : m_Arrivals.back().frame;
    }

    LONGLONG m_StallFrom = 10;
    LONGLONG m_StallFrames = 0;

private:
    Input* m_pPin;
    std::mutex m_Mutex;
    std::vector<Arrival> m_Arrivals;
    bool m_bStalled = false;  // the streaming thread only
};

// One graph of the board's capture pin and a stalling sink.
struct BoardGraph {
    Graph g;
    ComPtr<IBaseFilter> board;
    ComPtr<IPin> capture;
    CStallingSink* sink = nullptr;
    ComPtr<IBaseFilter> sinkRef;

    BoardGraph() : sink(new CStallingSink), sinkRef(static_cast<IBaseFilter*>(sink)) {}
    ~BoardGraph()
    {
        capture = nullptr;
        board = nullptr;
        sinkRef = nullptr;
        EXPECT_EQ(g.Close(), 0u) << "the graph was not released";
    }
    void AddBoard()
    {
        board = BindDevice(CLSID_VideoInputDeviceCategory, BoardName);
        ASSERT_TRUE(board) << "board not listed";
        ASSERT_EQ(g.graph->AddFilter(board.Get(), L"CapDev"), S_OK);
        capture = Pin(board.Get(), L"Capture");
        ASSERT_TRUE(capture);
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(capture.QueryTo(config), S_OK);
        AM_MEDIA_TYPE* mt = nullptr;
        ASSERT_EQ(config->GetFormat(&mt), S_OK);
        UniqueMediaType owner(mt);
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
        vih->bmiHeader.biWidth = 720;
        vih->bmiHeader.biHeight = 480;
        vih->bmiHeader.biSizeImage = 720 * 480 * 2;
        vih->AvgTimePerFrame = FrameTime;
        ASSERT_EQ(config->SetFormat(mt), S_OK);
    }
    void Connect()
    {
        ASSERT_EQ(g.graph->AddFilter(sink, L"Sink"), S_OK);
        ASSERT_EQ(g.graph->ConnectDirect(capture.Get(), sink->GetPin(0), nullptr), S_OK);
        ComPtr<IFilterGraph> fg;
        g.graph.QueryTo(fg);
        ComPtr<IMediaFilter> mf;
        g.graph.QueryTo(mf);
        ComPtr<IReferenceClock> clock;
        if (mf->GetSyncSource(clock.Put()) != S_OK || !clock) {
            ASSERT_EQ(fg->SetDefaultSyncSource(), S_OK);
        }
    }
    // The allocator the connection really uses, as the sink's input sees it.
    ALLOCATOR_PROPERTIES ConnectionAllocator()
    {
        ALLOCATOR_PROPERTIES props{};
        ComPtr<IMemInputPin> input;
        ComPtr<IMemAllocator> allocator;
        if (SUCCEEDED(sink->GetPin(0)->QueryInterface(IID_IMemInputPin, input.PutVoid())) &&
            SUCCEEDED(input->GetAllocator(allocator.Put())))
            allocator->GetProperties(&props);
        return props;
    }
};

class CaptureQueue : public StandInsTest {};

}  // namespace

TEST_F(CaptureQueue, DropsExactlyTheFramesThatFoundNoFreeBuffer)
{
    // k frame times of stall against B buffers: the sink holds one buffer, so
    // frames beyond the other B - 1 have nowhere to go.
    const struct {
        LONG buffers;
        LONGLONG stall;
    } cases[] = {{3, 6}, {8, 6}, {8, 12}, {16, 12}, {4, 3}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.buffers << " buffers, stall of " << c.stall << " frames");
        BoardGraph b;
        b.AddBoard();
        ComPtr<IAMBufferNegotiation> negotiation;
        ASSERT_EQ(b.capture.QueryTo(negotiation), S_OK);
        ALLOCATOR_PROPERTIES ask{c.buffers, -1, -1, -1};
        ASSERT_EQ(negotiation->SuggestAllocatorProperties(&ask), S_OK);
        CStallingSink* sink = b.sink;
        sink->m_StallFrames = c.stall;
        b.Connect();
        EXPECT_EQ(b.ConnectionAllocator().cBuffers, c.buffers);
        ALLOCATOR_PROPERTIES granted{};
        ASSERT_EQ(negotiation->GetAllocatorProperties(&granted), S_OK);
        EXPECT_EQ(granted.cBuffers, c.buffers);
        EXPECT_EQ(negotiation->SuggestAllocatorProperties(&ask), VFW_E_ALREADY_CONNECTED);

        ComPtr<IAMDroppedFrames> counters;
        ASSERT_EQ(b.capture.QueryTo(counters), S_OK);
        ASSERT_TRUE(SUCCEEDED(b.g.control->Run()));
        const LONGLONG until = sink->m_StallFrom + c.stall + 10;
        EXPECT_TRUE(WaitFor([&] { return sink->LastFrame() >= until; }, testsupport::Ceiling))
            << "frames stopped coming";
        LONG dropped = -1, notDropped = -1;
        ASSERT_EQ(counters->GetNumDropped(&dropped), S_OK);
        ASSERT_EQ(counters->GetNumNotDropped(&notDropped), S_OK);
        std::vector<LONG> droppedList(64);
        LONG copied = 0;
        ASSERT_EQ(counters->GetDroppedInfo(64, droppedList.data(), &copied), S_OK);
        b.g.control->Stop();

        std::vector<Arrival> got = sink->Arrivals();
        ASSERT_FALSE(got.empty());
        std::vector<LONG> missing;
        for (size_t i = 0; i < got.size(); ++i) {
            const Arrival& a = got[i];
            EXPECT_EQ(a.start, a.frame * FrameTime) << "frame " << a.frame << ": not its capture time";
            EXPECT_EQ(a.stop, a.start + FrameTime);
            EXPECT_GE(a.arrived, a.stop) << "frame " << a.frame << " delivered before it was captured";
            if (i)
                for (LONGLONG f = got[i - 1].frame + 1; f < a.frame; ++f)
                    missing.push_back(static_cast<LONG>(f));
        }
        // The frames missing downstream are the ones the counters call dropped.
        droppedList.resize(copied);
        EXPECT_EQ(missing, droppedList);
        const LONG expected = static_cast<LONG>(std::max<LONGLONG>(0, c.stall - (c.buffers - 1)));
        EXPECT_EQ(dropped, expected);
        if (expected > 0) {
            ASSERT_FALSE(missing.empty());
            EXPECT_EQ(missing.front(), sink->m_StallFrom + c.buffers) << "the first frame with no buffer";
        }
        EXPECT_GE(notDropped, static_cast<LONG>(got.size()));
    }
}

TEST_F(CaptureQueue, VariantsThatIgnoreOrLackTheNegotiation)
{
    const struct {
        const wchar_t* variant;
        bool offered;
        LONG granted;
    } cases[] = {{L"", true, 12}, {L"ignore", true, 3}, {L"none", false, 3}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "BufferNegotiation=" << std::string(c.variant, c.variant + wcslen(c.variant)));
        Configure({{L"BufferNegotiation", c.variant}});
        BoardGraph b;
        b.AddBoard();
        ComPtr<IAMBufferNegotiation> negotiation;
        EXPECT_EQ(SUCCEEDED(b.capture.QueryTo(negotiation)), c.offered);
        ALLOCATOR_PROPERTIES ask{12, -1, -1, -1};
        if (negotiation) {
            EXPECT_EQ(negotiation->GetAllocatorProperties(&ask), VFW_E_NOT_CONNECTED);
            ask = {12, -1, -1, -1};
            ASSERT_EQ(negotiation->SuggestAllocatorProperties(&ask), S_OK);
        }
        b.Connect();
        EXPECT_EQ(b.ConnectionAllocator().cBuffers, c.granted);
        if (negotiation) {
            ALLOCATOR_PROPERTIES granted{};
            ASSERT_EQ(negotiation->GetAllocatorProperties(&granted), S_OK);
            EXPECT_EQ(granted.cBuffers, c.granted) << "reports what the allocator has";
        }
        // It still captures.
        ASSERT_TRUE(SUCCEEDED(b.g.control->Run()));
        EXPECT_TRUE(WaitFor([&] { return b.sink->LastFrame() >= 0; }, testsupport::Ceiling));
        b.g.control->Stop();
    }
}
