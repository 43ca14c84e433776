// Lumaro and the processing filters, created from their registered DLLs, run and
// stopped over and over while 1080-line frames flow: every stop must return, end
// the source's thread and give every buffer back. The test command runs a sample
// of the cycles; VIRESKA_FUZZ_FULL=1 runs 1,000 per filter (a larger number runs
// that many).
#include "TestFilters.h"
#include "TestSupport.h"
#include "common/ComPtr.h"
#include "filter/IYCEx.h"
#include "procfilters/ProcessingControls.h"
#include "support/GraphReadback.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int SampleCycles = 60;
constexpr int FullCycles = 1000;

// An unset or empty variable, zero, a negative number and text that does not begin with a number
// all end in the default of 60 cycles. "1" is a switch rather than a count and gives 1000, so a
// single cycle cannot be asked for; "250" gives 250.
int Cycles()
{
    char text[32] = {};
    if (!GetEnvironmentVariableA("VIRESKA_FUZZ_FULL", text, sizeof(text))) return SampleCycles;
    const int n = std::atoi(text);
    if (n == 1) return FullCycles;
    return n > 1 ? n : SampleCycles;
}

// An empty configure is allowed and leaves the filter as it was created; LoadChain tests for it
// before the call.
struct LoadCase {
    const char* name;
    CLSID clsid;
    std::function<void(IBaseFilter*)> configure;
};

// A failed ASSERT returns from this helper only. The chain is still built and run, with the test
// already marked as failed.
void SetDeint(IBaseFilter* f, int mode)
{
    ComPtr<IDeintCtrl> ctrl;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IDeintCtrl, ctrl.PutVoid()));
    ASSERT_EQ(S_OK, ctrl->SetMode(mode));
}

// source (1920 x 1080 UYVY, as fast as it can) -> filter -> test sink.
struct LoadChain {
    IGraphBuilder* graph = nullptr;
    peers::CFrameSource* source = nullptr;
    IBaseFilter* filter = nullptr;
    peers::CRecordingSink* sink = nullptr;

    // GoogleTest's ASSERT macros cannot be used in a constructor, so failures are recorded with
    // EXPECT and the null pointers are left for Connect to turn into an error.
    explicit LoadChain(const LoadCase& c)
    {
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         reinterpret_cast<void**>(&graph)));
        EXPECT_EQ(S_OK, CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&filter)))
            << c.name << " not registered";
        source = new peers::CFrameSource(TestType(1920, 1080));
        // This reference keeps the source alive after the graph lets go of it, so that its last
        // Release can be checked at the end; the sink gets one for the same reason.
        source->AddRef();
        source->Stream()->SetPacing(0);
        sink = new peers::CRecordingSink();
        sink->AddRef();
        if (!graph || !filter) return;
        // Configuration comes before the filter joins the graph and connects, so the chosen mode
        // is already set when media types are negotiated.
        if (c.configure) c.configure(filter);
        EXPECT_EQ(S_OK, graph->AddFilter(source, L"Source"));
        EXPECT_EQ(S_OK, graph->AddFilter(filter, L"Filter under load"));
        EXPECT_EQ(S_OK, graph->AddFilter(sink, L"Sink"));
    }

    HRESULT Connect()
    {
        if (!graph || !filter) return E_FAIL;
        ComPtr<IPin> in = testsupport::FirstPin(filter, PINDIR_INPUT);
        ComPtr<IPin> out = testsupport::FirstPin(filter, PINDIR_OUTPUT);
        // ConnectDirect puts no converter in between: the filter under load must itself accept the
        // source's type, and the sink the filter's.
        HRESULT hr = graph->ConnectDirect(source->Stream(), in.Get(), nullptr);
        if (FAILED(hr)) return hr;
        return graph->ConnectDirect(out.Get(), sink->Pin(), nullptr);
    }

    HRESULT Run() { return Control(graph, &IMediaControl::Run); }
    HRESULT Pause() { return Control(graph, &IMediaControl::Pause); }
    HRESULT Stop() { return Control(graph, &IMediaControl::Stop); }

    // The allocator the filter delivers from: the one it notified to the sink.
    ComPtr<IMemAllocator> DeliveryAllocator()
    {
        ComPtr<IMemAllocator> a;
        EXPECT_EQ(S_OK, sink->Pin()->GetAllocator(a.Put()));
        return a;
    }
};

// The sink's count keeps growing across runs, so the caller passes the count it saw before. Time
// is added up from the nominal 2 ms sleeps, which makes ms a lower bound on the real wait; the
// last check catches a frame that came during the final sleep.
bool WaitForMore(peers::CRecordingSink* sink, int than, DWORD ms)
{
    for (DWORD waited = 0; waited < ms; waited += 2) {
        if (sink->Count() > than) return true;
        Sleep(2);
    }
    return sink->Count() > than;
}

void RunStopUnderLoad(const LoadCase& c, int cycles)
{
    SCOPED_TRACE(c.name);
    LoadChain chain(c);
    ASSERT_EQ(S_OK, chain.Connect());
    // One cycle first: the graph's clock and worker threads exist from then on.
    ASSERT_EQ(S_OK, chain.Run());
    ASSERT_TRUE(WaitForMore(chain.sink, 0, 5000)) << "no frame came through";
    ASSERT_EQ(S_OK, chain.Stop());
    const int threadsBefore = ThreadCount();
    int cyclesWithFrames = 0;

    const DWORD started = GetTickCount();
    // The limit grows with the work: 60 cycles get 48 seconds, 1000 cycles get 330.
    RunWithin(30000 + 300 * static_cast<DWORD>(cycles), c.name, [&] {
        for (int i = 0; i < cycles; ++i) {
            const int before = chain.sink->Count();
            EXPECT_EQ(S_OK, chain.Run()) << "cycle " << i;
            // Most cycles wait for a frame, then stop 0 to 2 ms later, in the middle
            // of the next frames; every eighth stops at once, while the source's
            // thread is still starting.
            if (i % 8 != 7) {
                // The result is ignored on purpose: a cycle without a frame is not an error here,
                // it only lowers cyclesWithFrames, which is judged after the loop.
                WaitForMore(chain.sink, before, 2000);
                Sleep(i % 3);
            }
            // Cycles 3, 10, 17 and so on pause and resume before stopping. Cycle 31 is also one
            // that does not wait, so there the pause comes right behind the first Run.
            if (i % 7 == 3) {
                EXPECT_EQ(S_OK, chain.Pause()) << "cycle " << i;
                EXPECT_EQ(S_OK, chain.Run()) << "cycle " << i;
            }
            EXPECT_EQ(S_OK, chain.Stop()) << "cycle " << i;
            // There is no grace period: the source's thread must have ended by the time Stop
            // returns.
            EXPECT_EQ(0, peers::CFrameStream::LiveThreads()) << "cycle " << i;
            if (chain.sink->Count() > before) ++cyclesWithFrames;
        }
    });
    const DWORD ms = GetTickCount() - started;
    std::printf(
        "figure: run/stop under load, %s: %d cycles in %lu ms, %d with frames, %d frames; "
        "threads %d -> %d\n",
        c.name, cycles, ms, cyclesWithFrames, chain.sink->Count(), threadsBefore, ThreadCount());
    // Seven of eight cycles wait for a frame, and the division rounds down. With 60 cycles, 53
    // wait and 52 must have frames; with 1000, 875 wait and 875 are needed.
    EXPECT_GE(cyclesWithFrames, cycles * 7 / 8) << "frames did not flow";
    EXPECT_EQ(threadsBefore, ThreadCount()) << "threads left behind";
    ExpectAllBuffersFree(chain.source->Stream()->Allocator(), "source allocator");
    // The temporary ComPtr lives until the end of this statement, so its allocator reference is
    // gone before the releases below are counted.
    ExpectAllBuffersFree(chain.DeliveryAllocator().Get(), "filter's output allocator");

    EXPECT_EQ(S_OK, chain.Stop());
    // The graph goes first because it holds references to its filters; only then can a count of 0
    // show that nobody else kept one.
    EXPECT_EQ(0u, ReleaseLast(chain.graph));
    EXPECT_EQ(0u, ReleaseLast(chain.source));
    EXPECT_EQ(0u, ReleaseLast(chain.filter)) << "the filter kept a reference (a sample or a pin)";
    EXPECT_EQ(0u, ReleaseLast(chain.sink));
}

}  // namespace

TEST(Load, RunStopWhileFramesFlowLeavesNoThreadOrSampleBehind)
{
    const LoadCase cases[] = {
        {"Lumaro, YC expansion on", CLSID_Lumaro,
         [](IBaseFilter* f) {
             ComPtr<IYCEx> yc;
             ASSERT_EQ(S_OK, f->QueryInterface(IID_IYCEx, yc.PutVoid()));
             ASSERT_EQ(S_OK, yc->SetYCEx(true));
         }},
        {"Tamsel Deint, fields", CLSID_Deint, [](IBaseFilter* f) { SetDeint(f, DeintMode_Fields); }},
        {"Tamsel Deint, picture-tube look", CLSID_Deint,
         [](IBaseFilter* f) { SetDeint(f, DeintMode_CrtLook); }},
        {"Tamsel Deint, inverse telecine", CLSID_Deint,
         [](IBaseFilter* f) { SetDeint(f, DeintMode_InverseTelecine); }},
        {"Tamsel Smooth", CLSID_Smooth, nullptr},
        {"HWDeint", CLSID_HWDeint, nullptr},
    };
    const int cycles = Cycles();
    // A fatal failure leaves only RunStopUnderLoad, so the remaining filters are still tested.
    for (const LoadCase& c : cases) RunStopUnderLoad(c, cycles);
}
