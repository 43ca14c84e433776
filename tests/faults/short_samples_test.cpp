// Lumaro and the processing filters fed short and odd samples through their
// input pins, in a real filter graph: every length from empty to one frame plus
// one byte with a full output buffer, and every output buffer smaller than the
// agreed one with a full frame. Every buffer on both sides ends at a guard page;
// the source's are read-only. A read or write past a buffer ends the process
// with the case that did it; the sink counts writes in front of its buffers and
// lengths set past their end.
//
// The rule the filters keep, checked for every case:
// - Lumaro, the same row length in and out: a copy delivers min(length, size)
//   bytes; the expansion delivers that too when the whole frame fits, else only
//   its whole macropixels. A wider output row: row by row, each row complete
//   with its black padding while the input row is complete; the length ends
//   where the data ends (whole macropixels when expanding) or at the buffer's end.
// - The processing filters: whole rows that fit both the sample and the buffer,
//   at the output's row length; none fits: one empty sample, so times go on.
//
// The test command runs small frames completely and a 1920 x 1080 frame at the
// edges of its rows plus a stride of lengths; VIRESKA_FUZZ_FULL=1 runs every
// length and size at 1920 x 1080, a larger number that many lengths (and sizes)
// spread over the frame besides the edges.
#include "CGuardAllocator.h"
#include "CGuardSample.h"
#include "CPushSource.h"
#include "CRecordingSink.h"
#include "GuardBuffer.h"

#include "common/ComPtr.h"
#include "common/HResult.h"
#include "filter/IYCEx.h"
#include "picture/RowBytes.h"
#include "procfilters/ProcessingControls.h"
#include "support/GraphReadback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// What the current case is, for the access-violation handler.
char g_case[256] = "setting up";

LONG WINAPI OnAccessViolation(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const void* address = reinterpret_cast<const void*>(r->ExceptionInformation[1]);
    const bool guard = GuardBuffer::IsGuardAddress(address);
    std::fprintf(stderr, "ACCESS VIOLATION: %s at %p%s during %s\n",
                 r->ExceptionInformation[0] ? "write" : "read", address,
                 guard ? " (past the end of a buffer)" : "", g_case);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

class FaultEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        handler_ = AddVectoredExceptionHandler(1, OnAccessViolation);
    }
    void TearDown() override
    {
        RemoveVectoredExceptionHandler(handler_);
        CoUninitialize();
    }

private:
    void* handler_ = nullptr;
};
const auto* RegisteredEnvironment = testing::AddGlobalTestEnvironment(new FaultEnvironment);

constexpr REFERENCE_TIME FrameTime = 333667;

// How many outputs one input gives.
enum class Outputs { One, Two, UpToTwo };

struct FilterCase {
    const char* name;
    CLSID clsid;
    std::function<void(IBaseFilter*)> configure;
    bool lumaro;  // else a processing filter
    bool expand;  // Lumaro: YC expansion on
    Outputs outputs;
};

void SetDeint(IBaseFilter* f, int mode)
{
    ComPtr<IDeintCtrl> ctrl;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IDeintCtrl, ctrl.PutVoid()));
    ASSERT_EQ(S_OK, ctrl->SetMode(mode));
}

void SetSmooth(IBaseFilter* f, int flags)
{
    ComPtr<ISmoothCtrl> ctrl;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_ISmoothCtrl, ctrl.PutVoid()));
    ASSERT_EQ(S_OK, ctrl->SetMode(flags));
}

void SetYc(IBaseFilter* f, bool on)
{
    ComPtr<IYCEx> yc;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IYCEx, yc.PutVoid()));
    ASSERT_EQ(S_OK, yc->SetYCEx(on));
}

const std::vector<FilterCase>& Filters()
{
    static const std::vector<FilterCase> filters = {
        {"Lumaro, copy", CLSID_Lumaro, [](IBaseFilter* f) { SetYc(f, false); }, true, false, Outputs::One},
        {"Lumaro, YC expansion", CLSID_Lumaro, [](IBaseFilter* f) { SetYc(f, true); }, true, true,
         Outputs::One},
        {"Tamsel Deint, fields", CLSID_Deint, [](IBaseFilter* f) { SetDeint(f, DeintMode_Fields); }, false,
         false, Outputs::Two},
        {"Tamsel Deint, picture-tube look", CLSID_Deint,
         [](IBaseFilter* f) { SetDeint(f, DeintMode_CrtLook); }, false, false, Outputs::One},
        {"Tamsel Deint, inverse telecine", CLSID_Deint,
         [](IBaseFilter* f) { SetDeint(f, DeintMode_InverseTelecine); }, false, false, Outputs::UpToTwo},
        {"Tamsel Smooth", CLSID_Smooth, [](IBaseFilter* f) { SetSmooth(f, 0); }, false, false, Outputs::One},
        {"Tamsel Smooth, fields in the upper half, PSP window", CLSID_Smooth,
         [](IBaseFilter* f) { SetSmooth(f, SmoothFlag_FieldsInUpperHalf | SmoothFlag_PspWindow); }, false,
         false, Outputs::One},
        {"HWDeint", CLSID_HWDeint, nullptr, false, false, Outputs::Two},
    };
    return filters;
}

struct FrameCase {
    LONG width, height;
    LONG outWidth;  // 0: the sink takes the filter's own type
    bool complete;  // every length and size, else edges and a stride
};

long RowBytes(LONG width)
{
    return static_cast<long>(picture::PackedRowBytes(width));
}

CMediaType UyvyType(LONG width, LONG height)
{
    return peers::UyvyType(width, height, FrameTime);
}

// The output length the rule gives for an input of len bytes into a buffer of size bytes.
long ExpectedLength(const FilterCase& f, const FrameCase& fr, long len, long size)
{
    const long inRow = RowBytes(fr.width);
    const long outRow = RowBytes(fr.outWidth ? fr.outWidth : fr.width);
    if (!f.lumaro) {
        const long rows = std::min({static_cast<long>(fr.height), len / inRow, size / outRow});
        return rows * outRow;
    }
    const long frame = inRow * fr.height;
    auto whole = [&](long n) { return f.expand ? n & ~3L : n; };
    if (inRow == outRow) {
        const long usable = std::min(len, size);
        return frame <= usable ? usable : whole(usable);
    }
    const long fullRows = len / inRow;
    const long data = fullRows >= fr.height ? fr.height * outRow : fullRows * outRow + whole(len % inRow);
    if (data <= size) return data;
    const long offset = size % outRow;
    return offset < inRow ? size - offset + whole(offset) : size;
}

// Lengths 0 .. limit: all of them, or the first few, the edges of every row
// boundary listed, the last few, and `spread` more spaced evenly.
std::vector<long> Lengths(long limit, long row, LONG rows, bool all, long spread)
{
    std::vector<long> out;
    if (all) {
        for (long n = 0; n <= limit; ++n) out.push_back(n);
        return out;
    }
    std::set<long> picked;
    for (long n = 0; n < 9; ++n) picked.insert(n);
    const LONG boundaries[] = {1,        2,        3,        4,   rows / 2 - 1, rows / 2, rows / 2 + 1,
                               rows - 3, rows - 2, rows - 1, rows};
    for (LONG k : boundaries)
        for (long d = -3; d <= 3; ++d) picked.insert(k * row + d);
    for (long d = 0; d < 4; ++d) picked.insert(limit - d);
    for (long i = 0; i < spread; ++i)
        picked.insert(static_cast<long>(static_cast<int64_t>(i) * limit / spread) + (i * 7919) % 61);
    for (long n : picked)
        if (n >= 0 && n <= limit) out.push_back(n);
    return out;
}

struct Tally {
    long cases = 0;
    long refused = 0;     // a Receive that did not return S_OK
    long wrongCount = 0;  // not as many outputs as the filter gives
    long wrongLength = 0;
    long foreign = 0;  // a sample not from the sink's allocator
    long frontWrites = 0;
    long overlong = 0;
    std::vector<std::string> firstFaults;

    void Fault(const std::string& what)
    {
        if (firstFaults.size() < 8) firstFaults.push_back(what);
    }
    long Faults() const { return refused + wrongCount + wrongLength + foreign + frontWrites + overlong; }
};

// source -> filter under test -> sink, connected by the graph manager and running.
// The source pushes read-only samples over picture_ from the test's own thread;
// the sink offers the guard allocator.
class SweepGraph {
public:
    SweepGraph(const FilterCase& f, const FrameCase& fr, long maxLength)
        : picture_(static_cast<size_t>(maxLength)), allocator_(new CGuardAllocator())
    {
        picture_.FillPicture(1);
        picture_.SetReadOnly(true);
        // The connection needs an allocator; Push delivers its own samples instead.
        source_ = new peers::CPushSource(UyvyType(fr.width, fr.height), 4);
        source_->AddRef();
        peers::SinkSetup setup;
        setup.width = fr.outWidth;
        setup.height = fr.height;
        setup.allocator = ComPtr<IMemAllocator>(allocator_.Get());
        sink_ = new peers::CRecordingSink(setup);
        sink_->AddRef();
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph_.PutVoid()));
        EXPECT_EQ(S_OK, CoCreateInstance(f.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         filter_.PutVoid()))
            << f.name << " is not registered";
        if (!graph_ || !filter_) return;
        if (f.configure) f.configure(filter_.Get());
        EXPECT_EQ(S_OK, graph_->AddFilter(source_, L"Source"));
        EXPECT_EQ(S_OK, graph_->AddFilter(filter_.Get(), L"Filter under test"));
        EXPECT_EQ(S_OK, graph_->AddFilter(sink_, L"Sink"));
        HRESULT hr = graph_->ConnectDirect(source_->Pin(),
                                           testsupport::FirstPin(filter_.Get(), PINDIR_INPUT).Get(), nullptr);
        EXPECT_EQ(S_OK, hr) << "source -> " << f.name;
        if (SUCCEEDED(hr))
            hr = graph_->ConnectDirect(testsupport::FirstPin(filter_.Get(), PINDIR_OUTPUT).Get(),
                                       sink_->Pin(), nullptr);
        EXPECT_EQ(S_OK, hr) << f.name << " -> sink";
        if (FAILED(hr)) return;
        EXPECT_EQ(S_OK, graph_.QueryTo(control_));
        running_ = control_ && SUCCEEDED(control_->Run());
        EXPECT_TRUE(running_);
    }

    ~SweepGraph()
    {
        if (control_) {
            EXPECT_EQ(S_OK, control_->Stop());
        }
        control_ = nullptr;
        graph_ = nullptr;
        filter_ = nullptr;
        source_->Release();
        sink_->Release();
    }

    bool Running() const { return running_; }
    CGuardAllocator* Allocator() const { return allocator_.Get(); }
    peers::CRecordingSink* Sink() const { return sink_; }

    // One sample of length bytes ending at the guard page; carried: a type the
    // sample carries (an upstream change of format), or null. The result of the
    // filter's Receive.
    HRESULT Push(long length, const CMediaType* carried)
    {
        BYTE* data = picture_.Place(static_cast<size_t>(length));
        RETURN_HR_IF(E_INVALIDARG, !data);
        REFERENCE_TIME start = pushed_++ * FrameTime, stop = start + FrameTime;
        auto* sample = new CGuardSample(&picture_, data, length, nullptr);
        Ignore(sample->SetActualDataLength(length));
        Ignore(sample->SetTime(&start, &stop));
        Ignore(sample->SetSyncPoint(TRUE));
        if (carried) sample->CarryType(*carried);
        const HRESULT hr = source_->Deliver(sample);
        sample->Release();
        return hr;
    }

private:
    GuardBuffer picture_;  // outlives the graph and every sample over it
    ComPtr<CGuardAllocator> allocator_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IMediaControl> control_;
    peers::CPushSource* source_;
    peers::CRecordingSink* sink_;
    bool running_ = false;
    long long pushed_ = 0;
};

// One input of len bytes into buffers of size bytes, checked against the rule.
void RunCase(SweepGraph& g, const FilterCase& f, const FrameCase& fr, long len, long size, Tally& t,
             const CMediaType* carried = nullptr)
{
    std::snprintf(g_case, sizeof g_case, "%s, %ldx%ld into width %ld: sample %ld bytes, buffers %ld bytes",
                  f.name, fr.width, fr.height, fr.outWidth ? fr.outWidth : fr.width, len, size);
    ++t.cases;
    g.Allocator()->SetNextSize(size);
    const HRESULT hr = g.Push(len, carried);
    const std::vector<peers::ReceivedSample> got = g.Sink()->Take();
    if (hr != S_OK) {
        ++t.refused;
        t.Fault(std::string(g_case) + ": Receive returned " + std::to_string(hr));
        return;
    }
    const long want = ExpectedLength(f, fr, len, size);
    const size_t most = f.outputs == Outputs::One || want == 0 ? 1 : 2;
    const size_t least = f.outputs == Outputs::UpToTwo && want > 0 ? 0 : most;
    if (got.size() < least || got.size() > most) {
        ++t.wrongCount;
        t.Fault(std::string(g_case) + ": " + std::to_string(got.size()) + " outputs");
    }
    for (const peers::ReceivedSample& d : got) {
        if (!g.Allocator()->Made(d.address)) ++t.foreign;
        if (d.length != want) {
            ++t.wrongLength;
            t.Fault(std::string(g_case) + ": delivered " + std::to_string(d.length) +
                    " bytes, the rule gives " + std::to_string(want));
        }
    }
}

long SpreadCount()
{
    char text[32] = {};
    if (!GetEnvironmentVariableA("VIRESKA_FUZZ_FULL", text, sizeof(text))) return 0;
    return std::atol(text);
}

// Sweeps one filter over one frame: the sample lengths with a full buffer, then
// the smaller buffers with a full frame.
// connected: the frame the pins agree on. carried: a frame the first sample
// carries as its type (an upstream change of format), whose rows then go into the
// connected output rows; or null.
void Sweep(const FilterCase& f, const FrameCase& connected, Tally& total, const FrameCase* carried = nullptr)
{
    const FrameCase& fr = carried ? *carried : connected;
    // Lumaro refuses a frame of odd width at connection.
    if (f.lumaro && (connected.width % 2 || fr.width % 2)) return;
    const long connectedFrame = RowBytes(connected.width) * connected.height;
    const long inRow = RowBytes(fr.width);
    const long frame = inRow * fr.height;
    const long full = SpreadCount();
    const bool all = fr.complete || full == 1;
    const long spread = full > 1 ? full : 97;
    SweepGraph g(f, connected, std::max(frame, connectedFrame) + 1);
    if (!g.Running()) {
        ++total.refused;
        return;
    }
    const long agreed = g.Allocator()->AgreedSize();
    const long outRow = RowBytes(fr.outWidth ? fr.outWidth : fr.width);
    Tally t;
    CMediaType change;
    if (carried) change = UyvyType(carried->width, carried->height);
    const CMediaType* pending = carried ? &change : nullptr;
    for (long len : Lengths(frame + 1, inRow, fr.height, all, spread)) {
        RunCase(g, f, fr, len, agreed, t, pending);
        pending = nullptr;
    }
    for (long size : Lengths(agreed - 1, outRow, fr.height, all, spread)) RunCase(g, f, fr, frame, size, t);
    t.frontWrites = g.Allocator()->FrontWrites();
    t.overlong = g.Allocator()->OverlongLengths();
    EXPECT_EQ(0, g.Allocator()->Outstanding()) << f.name << ": buffers still held";
    const std::string into = carried ? " carried by a sample into width " + std::to_string(connected.width)
                             : fr.outWidth ? " into width " + std::to_string(fr.outWidth)
                                           : "";
    std::printf(
        "figure: short samples, %s, %ldx%ld%s: %ld cases, 0 access violations, %ld bytes written in front, "
        "%ld lengths past the end, %ld lengths off the rule, %ld output counts off, %ld refused\n",
        f.name, fr.width, fr.height, into.c_str(), t.cases, t.frontWrites, t.overlong, t.wrongLength,
        t.wrongCount, t.refused);
    total.cases += t.cases;
    total.refused += t.refused;
    total.wrongCount += t.wrongCount;
    total.wrongLength += t.wrongLength;
    total.foreign += t.foreign;
    total.frontWrites += t.frontWrites;
    total.overlong += t.overlong;
    for (const auto& s : t.firstFaults) total.Fault(s);
}

void SweepAll(const FrameCase& fr, const FrameCase* carried = nullptr)
{
    Tally total;
    for (const FilterCase& f : Filters()) Sweep(f, fr, total, carried);
    std::string first;
    for (const auto& line : total.firstFaults) first += "  " + line + "\n";
    EXPECT_EQ(0, total.Faults()) << "first faults:\n" << first;
    EXPECT_GT(total.cases, 0);
}

}  // namespace

// Small frames, every length and size: a row length with a vector tail (22
// pixels), an odd width with padding at each row's end (7; the processing
// filters only), the smallest frame.
TEST(ShortSamples, SmallFramesEveryLengthAndSize)
{
    for (const FrameCase fr :
         {FrameCase{22, 5, 0, true}, FrameCase{7, 3, 0, true}, FrameCase{2, 1, 0, true}}) {
        SCOPED_TRACE(std::to_string(fr.width) + "x" + std::to_string(fr.height));
        SweepAll(fr);
    }
}

// The sink asks for wider rows than the source's (a renderer's stride).
TEST(ShortSamples, WiderOutputRowsEveryLengthAndSize)
{
    SweepAll(FrameCase{22, 5, 40, true});
    SweepAll(FrameCase{7, 3, 12, true});
}

TEST(ShortSamples, FullHdFrameAtRowEdgesAndAStride)
{
    SweepAll(FrameCase{1920, 1080, 0, false});
}

// A sample that carries a narrower frame as its type: from then on the filters
// read rows of the new length and write them into the output rows agreed at
// connection.
TEST(OddSamples, NarrowerFormatCarriedByASample)
{
    const FrameCase narrower{14, 5, 22, true};
    SweepAll(FrameCase{22, 5, 0, true}, &narrower);
}
