// The Lumaro filter as the program uses it: created by its class identifier from
// the registered DLL, put in the filter graph manager between a source that pushes
// crafted samples and a sink that records them.
#include "CPaddingAllocator.h"
#include "CPushSource.h"
#include "CRecordingSink.h"
#include "common/VideoFormat.h"
#include "common/ComPtr.h"
#include "filter/IYCEx.h"
#include "support/GraphReadback.h"

#include <gtest/gtest.h>

#include <cstring>

#include <dvdmedia.h>
#include <string>

namespace {

using peers::VideoType;

// The expansion as written down, with super-white and super-black saturated.
uint8_t Clamp(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
uint8_t Luma(int y)
{
    return Clamp((y - 16) * 255 / 219);
}
uint8_t Chroma(int c)
{
    return Clamp((c - 128) * 255 / 224 + 128);
}

std::vector<uint8_t> Expanded(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = (i % 2) ? Luma(in[i]) : Chroma(in[i]);
    return out;
}

struct Graph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> lumaro;
    ComPtr<IYCEx> ycex;
    ComPtr<IBaseFilter> sourceFilter, sinkFilter;
    peers::CPushSource* source = nullptr;
    peers::CRecordingSink* sink = nullptr;

    // Source of type in with buffers of sourceBuffer bytes -> Lumaro -> sink. out:
    // the output connection's type, null for the one the filter offers.
    // padded: the sink's allocator attaches this type to its first buffer.
    HRESULT Build(const CMediaType& in, long sourceBuffer, const AM_MEDIA_TYPE* out = nullptr,
                  const CMediaType* padded = nullptr)
    {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      graph.PutVoid());
        if (FAILED(hr)) return hr;
        graph.QueryTo(control);
        hr = CoCreateInstance(CLSID_Lumaro, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                              IID_IBaseFilter, lumaro.PutVoid());
        if (FAILED(hr)) return hr;
        lumaro.QueryTo(ycex);
        source = new peers::CPushSource(in, sourceBuffer);
        sourceFilter = ComPtr<IBaseFilter>(source);
        peers::SinkSetup setup;
        setup.anyType = true;
        setup.keepBytes = true;
        if (padded) setup.allocator = ComPtr<IMemAllocator>(new peers::CPaddingAllocator(*padded));
        sink = new peers::CRecordingSink(setup);
        sinkFilter = ComPtr<IBaseFilter>(sink);
        graph->AddFilter(sourceFilter.Get(), L"Source");
        graph->AddFilter(lumaro.Get(), L"Tamsel Lumaro");
        graph->AddFilter(sinkFilter.Get(), L"Sink");
        hr = graph->ConnectDirect(source->Pin(), Pin(PINDIR_INPUT).Get(), nullptr);
        if (FAILED(hr)) return hr;
        return graph->ConnectDirect(Pin(PINDIR_OUTPUT).Get(), sink->Pin(), out);
    }

    ComPtr<IPin> Pin(PIN_DIRECTION dir) const { return testsupport::FirstPin(lumaro.Get(), dir); }

    ~Graph()
    {
        if (control) control->Stop();
        ycex = nullptr;
        control = nullptr;
        graph = nullptr;
        sourceFilter = nullptr;
        sinkFilter = nullptr;
        if (lumaro) {
            EXPECT_EQ(0u, lumaro.Detach()->Release()) << "the filter outlives its last reference";
        }
    }
};

class LumaroTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

}  // namespace

TEST_F(LumaroTest, CreatedByClassWithItsPinsAndInterface)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Lumaro, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                     IID_IBaseFilter, filter.PutVoid()));
    CLSID clsid = {};
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_Lumaro);

    ComPtr<IYCEx> ycex;
    ASSERT_EQ(S_OK, filter.QueryTo(ycex));
    EXPECT_EQ(S_OK, ycex->SetYCEx(true));
    EXPECT_EQ(S_OK, ycex->SetYCEx(false));
    ComPtr<IBaseFilter> back;  // the interface part leads back to the same object
    ASSERT_EQ(S_OK, ycex.QueryTo(back));
    EXPECT_EQ(filter.Get(), back.Get());
    back = nullptr;
    ycex = nullptr;

    const struct {
        const wchar_t* name;
        PIN_DIRECTION dir;
    } pins[] = {{L"Input", PINDIR_INPUT}, {L"Output", PINDIR_OUTPUT}};
    ComPtr<IEnumPins> e;
    ASSERT_EQ(S_OK, filter->EnumPins(e.Put()));
    for (const auto& want : pins) {
        ComPtr<IPin> pin;
        ASSERT_EQ(S_OK, e->Next(1, pin.Put(), nullptr));
        PIN_INFO info = {};
        pin->QueryPinInfo(&info);
        if (info.pFilter) info.pFilter->Release();
        EXPECT_EQ(std::wstring(want.name), info.achName);
        EXPECT_EQ(want.dir, info.dir);
    }
    ComPtr<IPin> extra;
    EXPECT_EQ(S_FALSE, e->Next(1, extra.Put(), nullptr));
    e = nullptr;
    EXPECT_EQ(0u, filter.Detach()->Release());

    // Not aggregatable: a client asking for that gets a clear refusal, not an
    // object that ignores its outer unknown.
    ComPtr<IUnknown> outer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     outer.PutVoid()));
    ComPtr<IUnknown> inner;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_Lumaro, outer.Get(), CLSCTX_INPROC_SERVER,
                                                      IID_IUnknown, inner.PutVoid()));
}

// Worked examples, then every byte value at every position of the macropixel,
// through the graph: expanded when switched on, untouched when off, for both byte
// orders. The switch takes effect from the next sample.
TEST_F(LumaroTest, ExpandsEveryValueWhenOnAndCopiesWhenOff)
{
    std::vector<uint8_t> frame = {128, 16,  128, 235, 16,  126, 240, 125, 128, 128,
                                  128, 128, 64,  100, 192, 200, 240, 235, 16,  16};
    const std::vector<uint8_t> examples = {128, 0,   128, 255, 1,   128, 255, 126, 128, 130,
                                           128, 130, 56,  97,  200, 214, 255, 255, 1,   0};
    for (int i = 0; i < 256; ++i) {
        const uint8_t mp[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + 3), uint8_t(i * 13 + 5)};
        frame.insert(frame.end(), mp, mp + 4);
    }
    // 261 macropixels: 9 rows of 58 pixels.
    ASSERT_EQ(frame.size(), 58u * 2 * 9);

    for (const auto& order : {std::make_pair(MEDIASUBTYPE_UYVY, video::FourccUyvy),
                              std::make_pair(video::SubtypeHdyc, video::FourccHdyc)}) {
        SCOPED_TRACE(order.second == video::FourccUyvy ? "UYVY" : "HDYC");
        Graph g;
        ASSERT_EQ(S_OK, g.Build(VideoType(order.first, order.second, 58, 9), long(frame.size())));
        ASSERT_TRUE(g.ycex);
        ASSERT_TRUE(SUCCEEDED(g.control->Pause()));

        ASSERT_EQ(S_OK, g.source->Push({frame}));  // a new filter starts switched off
        g.ycex->SetYCEx(true);
        ASSERT_EQ(S_OK, g.source->Push({frame}));
        g.ycex->SetYCEx(false);
        ASSERT_EQ(S_OK, g.source->Push({frame}));

        const std::vector<peers::ReceivedSample> samples = g.sink->Samples();
        ASSERT_EQ(3u, samples.size());
        const std::vector<uint8_t> want[] = {frame, Expanded(frame), frame};
        for (int s = 0; s < 3; ++s) {
            const peers::ReceivedSample& r = samples[s];
            SCOPED_TRACE("sample " + std::to_string(s));
            EXPECT_EQ(long(frame.size()), r.length);
            EXPECT_TRUE(r.sync) << "every output sample is a sync point";
            ASSERT_GE(r.bytes.size(), frame.size());
            EXPECT_EQ(want[s], std::vector<uint8_t>(r.bytes.begin(), r.bytes.begin() + frame.size()));
        }
        const auto& on = samples[1].bytes;
        EXPECT_EQ(examples, std::vector<uint8_t>(on.begin(), on.begin() + examples.size()));
    }
}

TEST_F(LumaroTest, HdycLeavesAsUyvyWithTheRestOfTheTypeCopied)
{
    CMediaType in = VideoType(video::SubtypeHdyc, video::FourccHdyc, 1280, 720);
    VIDEOINFOHEADER* vin = in.VideoInfo();
    vin->rcSource = {0, 0, 1280, 720};
    vin->dwBitRate = 12345;
    vin->bmiHeader.biXPelsPerMeter = 77;
    in.SetTemporalCompression(FALSE);

    Graph g;
    ASSERT_EQ(S_OK, g.Build(in, long(in.GetSampleSize())));
    AM_MEDIA_TYPE got = {};
    ASSERT_EQ(S_OK, g.sink->Pin()->ConnectionMediaType(&got));
    CMediaType out(got);
    FreeMediaType(got);

    EXPECT_TRUE(*out.Subtype() == MEDIASUBTYPE_UYVY);
    ASSERT_TRUE(out.VideoInfo());
    EXPECT_EQ(video::FourccUyvy, out.VideoInfo()->bmiHeader.biCompression);

    // Put the two relabelled fields back: everything else must be the input's.
    out.SetSubtype(&video::SubtypeHdyc);
    out.VideoInfo()->bmiHeader.biCompression = video::FourccHdyc;
    EXPECT_TRUE(out == in);
    EXPECT_EQ(in.bFixedSizeSamples, out.bFixedSizeSamples);
    EXPECT_EQ(in.bTemporalCompression, out.bTemporalCompression);
    EXPECT_EQ(in.lSampleSize, out.lSampleSize);

    // Exactly one output type is offered.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, g.Pin(PINDIR_OUTPUT)->EnumMediaTypes(types.Put()));
    AM_MEDIA_TYPE* mt[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, types->Next(2, mt, &fetched));
    EXPECT_EQ(1u, fetched);
    for (ULONG i = 0; i < fetched; ++i) DeleteMediaType(mt[i]);
}

// A renderer's allocator that pads 720-pixel rows to 768 attaches the wider type
// to a buffer: that frame and the next ones are written row by row at 1536 bytes
// (not sheared at the input's 1440), copied or expanded, the rest of each row
// black, and the output connection's type follows.
TEST_F(LumaroTest, TypeAttachedToABufferSetsTheRowsFromThenOn)
{
    constexpr LONG W = 720, Padded = 768, H = 4, Row = W * 2, PaddedRow = Padded * 2;
    std::vector<uint8_t> frame(Row * H);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(16 + (i / Row) * 50 + (i % 7));
    const CMediaType padded = VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, Padded, H);

    Graph g;
    ASSERT_EQ(S_OK, g.Build(VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, W, H), long(frame.size()),
                            nullptr, &padded));
    ASSERT_TRUE(SUCCEEDED(g.control->Pause()));
    ASSERT_EQ(S_OK, g.source->Push({frame}));
    g.ycex->SetYCEx(true);
    ASSERT_EQ(S_OK, g.source->Push({frame}));
    const std::vector<peers::ReceivedSample> samples = g.sink->Samples();
    ASSERT_EQ(2u, samples.size());

    const std::vector<uint8_t> expanded = Expanded(frame);
    for (size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n == 0 ? "copied" : "expanded");
        const peers::ReceivedSample& s = samples[n];
        ASSERT_EQ(s.length, PaddedRow * H);
        const std::vector<uint8_t>& want = n == 0 ? frame : expanded;
        const uint8_t blackLuma = n == 0 ? 16 : 0;  // black in the range of the frame
        for (LONG y = 0; y < H; ++y) {
            EXPECT_EQ(0, std::memcmp(&s.bytes[y * PaddedRow], &want[y * Row], Row)) << "row " << y;
            for (LONG x = Row; x < PaddedRow; ++x)
                ASSERT_EQ(s.bytes[y * PaddedRow + x], (x & 1) ? blackLuma : 0x80)
                    << "row " << y << " byte " << x;
        }
    }

    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, g.Pin(PINDIR_OUTPUT)->ConnectionMediaType(&mt));
    ASSERT_TRUE(mt.formattype == FORMAT_VideoInfo && mt.pbFormat);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth, Padded);
    FreeMediaType(mt);
}

TEST_F(LumaroTest, InputTypesAcceptedBySubtypeAndWholePixelPairs)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Lumaro, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     filter.PutVoid()));
    ComPtr<IPin> input;
    ASSERT_EQ(S_OK, filter->FindPin(L"Input", input.Put()));

    CMediaType stream = VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, 64, 32);
    stream.SetType(&MEDIATYPE_Stream);
    CMediaType noFormat;
    noFormat.SetType(&MEDIATYPE_Video);
    noFormat.SetSubtype(&video::SubtypeHdyc);
    const struct {
        const char* label;
        CMediaType mt;
        HRESULT want;
    } cases[] = {
        {"UYVY", VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, 64, 32), S_OK},
        {"HDYC", VideoType(video::SubtypeHdyc, video::FourccHdyc, 64, 32), S_OK},
        {"UYVY with another major type", stream, S_OK},
        {"HDYC without a format block", noFormat, S_OK},
        {"YUY2", VideoType(MEDIASUBTYPE_YUY2, video::FourccYuy2, 64, 32), S_FALSE},
        {"RGB24", VideoType(MEDIASUBTYPE_RGB24, BI_RGB, 64, 32), S_FALSE},
        {"UYVY of odd width", VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, 63, 32), S_FALSE},
        {"HDYC of odd width", VideoType(video::SubtypeHdyc, video::FourccHdyc, 1279, 720), S_FALSE},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, input->QueryAccept(&c.mt)) << c.label;
    input = nullptr;
    EXPECT_EQ(0u, filter.Detach()->Release());
}

// Output types against a connected 1280 x 720 input.
TEST_F(LumaroTest, OutputTypesThatPassTheTransformCheck)
{
    auto out = [](LONG w, LONG h) { return VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, w, h); };
    CMediaType vih2;
    vih2.SetType(&MEDIATYPE_Video);
    vih2.SetSubtype(&MEDIASUBTYPE_UYVY);
    vih2.SetFormatType(&FORMAT_VideoInfo2);
    VIDEOINFOHEADER2 v2 = {};
    v2.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v2.bmiHeader.biWidth = 1280;
    v2.bmiHeader.biHeight = 720;
    vih2.SetFormat(reinterpret_cast<BYTE*>(&v2), sizeof(v2));
    CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, video::FourccYuy2, 1280, 720);
    CMediaType rgb32 = VideoType(MEDIASUBTYPE_RGB32, BI_RGB, 1280, 720);
    // A renderer's stride: the picture in the first 1280 pixels of 1536-pixel rows.
    auto targeted = [&](RECT target) {
        CMediaType mt = out(1536, 720);
        mt.VideoInfo()->rcSource = {0, 0, 1280, 720};
        mt.VideoInfo()->rcTarget = target;
        return mt;
    };

    const struct {
        const char* label;
        CMediaType mt;
        bool connects;
    } cases[] = {
        {"same size", out(1280, 720), true},
        {"wider", out(1440, 720), true},
        {"top-down", out(1280, -720), true},
        {"YUY2", yuy2, false},
        {"RGB32", rgb32, false},
        {"stride with the whole frame as target", targeted({0, 0, 1280, 720}), true},
        {"target offset in the row", targeted({256, 0, 1536, 720}), false},
        {"target a part of the frame", targeted({0, 0, 640, 360}), false},
        {"narrower", out(1278, 720), false},
        {"shorter", out(1280, 719), false},
        {"taller", out(1280, 721), false},
        {"VIDEOINFOHEADER2", vih2, false},
    };
    for (const auto& c : cases) {
        Graph g;
        HRESULT hr = g.Build(out(1280, 720), 1280 * 2 * 720, &c.mt);
        EXPECT_EQ(c.connects, SUCCEEDED(hr)) << c.label << ": 0x" << std::hex << hr;
        if (!c.connects) {
            EXPECT_EQ(S_FALSE, g.Pin(PINDIR_OUTPUT)->QueryAccept(&c.mt)) << c.label;
        }
    }

    // An input without a VIDEOINFOHEADER connects, but then nothing leaves.
    CMediaType noFormat;
    noFormat.SetType(&MEDIATYPE_Video);
    noFormat.SetSubtype(&MEDIASUBTYPE_UYVY);
    noFormat.SetSampleSize(1280 * 2 * 720);
    Graph g;
    EXPECT_TRUE(FAILED(g.Build(noFormat, 1280 * 2 * 720)));
    ComPtr<IPin> connected;
    EXPECT_EQ(S_OK, g.Pin(PINDIR_INPUT)->ConnectedTo(connected.Put()));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, g.Pin(PINDIR_OUTPUT)->ConnectedTo(connected.Put()));
}

// A 4 x 2 frame (16 bytes, 4 macropixels) and samples or buffers that do not match it.
TEST_F(LumaroTest, ShortSamplesSmallBuffersAndOtherLayouts)
{
    std::vector<uint8_t> frame(20);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(10 + 13 * i);
    const std::vector<uint8_t> x = Expanded(frame);
    auto bytes = [&](std::initializer_list<std::pair<int, int>> runs) {
        std::vector<uint8_t> v;  // expanded input bytes [from, to), or black (-1)
        for (auto run : runs) {
            for (int i = run.first; i < run.second; ++i)
                v.push_back(run.first < 0 ? ((i & 1) ? 0 : 128) : x[i]);
        }
        return v;
    };
    CMediaType fixed8 = VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, 4, 2);
    fixed8.SetSampleSize(8);
    CMediaType variable = VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, 4, 2);
    variable.SetVariableSize();
    CMediaType wide = VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, 6, 2);
    wide.SetVariableSize();
    wide.VideoInfo()->bmiHeader.biSizeImage = 0;

    const struct {
        const char* label;
        LONG height;                // of the input
        const CMediaType* out;      // null: the filter's own output type
        size_t sample;              // bytes pushed
        long length;                // delivered
        long buffer;                // size of the output buffer
        std::vector<uint8_t> want;  // leading output bytes
    } cases[] = {
        {"whole frame", 2, nullptr, 16, 16, 16, bytes({{0, 16}})},
        {"longer sample, frame-size buffer", 2, nullptr, 20, 16, 16, bytes({{0, 16}})},
        {"short sample: whole macropixels", 2, nullptr, 10, 8, 16, bytes({{0, 8}})},
        {"top-down frame", -2, nullptr, 16, 16, 16, bytes({{0, 16}})},
        {"buffer smaller than the frame", 2, &fixed8, 16, 8, 8, bytes({{0, 8}})},
        {"variable-size output type", 2, &variable, 16, 16, 16, bytes({{0, 16}})},
        {"wider output keeps its rows", 2, &wide, 16, 24, 24, bytes({{0, 8}, {-4, 0}, {8, 16}, {-4, 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Graph g;
        ASSERT_EQ(S_OK, g.Build(VideoType(MEDIASUBTYPE_UYVY, video::FourccUyvy, 4, c.height), 64,
                                c.out ? static_cast<const AM_MEDIA_TYPE*>(c.out) : nullptr));
        g.ycex->SetYCEx(true);
        ASSERT_TRUE(SUCCEEDED(g.control->Pause()));
        ASSERT_EQ(S_OK, g.source->Push({std::vector<uint8_t>(frame.begin(), frame.begin() + c.sample)}));
        const std::vector<peers::ReceivedSample> samples = g.sink->Samples();
        ASSERT_EQ(1u, samples.size());
        const peers::ReceivedSample& r = samples[0];
        EXPECT_EQ(c.length, r.length);
        EXPECT_EQ(c.buffer, r.size);
        ASSERT_GE(r.bytes.size(), c.want.size());
        EXPECT_EQ(c.want, std::vector<uint8_t>(r.bytes.begin(), r.bytes.begin() + c.want.size()));
    }
}
