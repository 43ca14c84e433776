#include "FilterRun.h"
#include "CPaddingAllocator.h"
#include "common/VideoFormat.h"

#include "common/ComPtr.h"
#include "support/GraphReadback.h"
#include "common/HResult.h"

#include <gtest/gtest.h>

#include <cstring>

CMediaType VideoType(LONG width, LONG height, bool hdyc)
{
    return peers::VideoType(hdyc ? video::SubtypeHdyc : MEDIASUBTYPE_UYVY,
                            hdyc ? video::FourccHdyc : video::FourccUyvy, width, height);
}

std::vector<peers::PushedFrame> Timed(const std::vector<Frame>& frames)
{
    std::vector<peers::PushedFrame> out;
    for (size_t n = 0; n < frames.size(); ++n) {
        peers::PushedFrame f;
        f.bytes = frames[n];
        f.timed = true;
        f.start = static_cast<REFERENCE_TIME>(n) * peers::NtscFrameTime;
        f.stop = static_cast<REFERENCE_TIME>(n + 1) * peers::NtscFrameTime;
        f.sync = true;
        out.push_back(std::move(f));
    }
    return out;
}

Frame FilmFrame(LONG width, LONG height, int i)
{
    const LONG rowBytes = width * 2;
    Frame f(rowBytes * height);
    const int bar = (6 * i) % (width - 12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            f[y * rowBytes + 2 * x] = static_cast<uint8_t>(128 + i % 5);
            f[y * rowBytes + 2 * x + 1] = static_cast<uint8_t>(x >= bar && x < bar + 12 ? 230 : 40 + y);
        }
    f[0] = static_cast<uint8_t>(i);
    return f;
}

Frame Interlace(const Frame& top, const Frame& bottom, LONG width, LONG height)
{
    const LONG rowBytes = width * 2;
    Frame f(top.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(&f[y * rowBytes], &(y & 1 ? bottom : top)[y * rowBytes], rowBytes);
    return f;
}

std::vector<Frame> Telecined(LONG width, LONG height, int filmFrames)
{
    std::vector<int> fields;
    for (int i = 0; i < filmFrames; ++i)
        for (int k = 0; k < (i % 2 ? 3 : 2); ++k) fields.push_back(i);
    std::vector<Frame> frames;
    for (size_t f = 0; f + 1 < fields.size(); f += 2)
        frames.push_back(Interlace(FilmFrame(width, height, fields[f]),
                                   FilmFrame(width, height, fields[f + 1]), width, height));
    return frames;
}

RunResult RunFilter(const RunSetup& setup)
{
    RunResult r;
    IBaseFilter* filter = nullptr;
    HRESULT hr = CoCreateInstance(setup.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&filter));
    EXPECT_EQ(hr, S_OK) << "filter not registered";
    if (FAILED(hr)) return r;
    if (setup.configure) setup.configure(filter);
    {
        ComPtr<IGraphBuilder> graph;
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        auto* source = new peers::CFrameSource(setup.inputType, setup.frames);
        ComPtr<IBaseFilter> sourceFilter(static_cast<IBaseFilter*>(source));
        peers::SinkSetup sinkSetup;
        sinkSetup.width = setup.sinkWidth;
        sinkSetup.height = setup.sinkWidth > 0 ? setup.inputType.VideoInfo()->bmiHeader.biHeight : 0;
        sinkSetup.keepBytes = true;
        if (setup.rendererType)
            sinkSetup.allocator = ComPtr<IMemAllocator>(new peers::CPaddingAllocator(*setup.rendererType));
        auto* sink = new peers::CRecordingSink(sinkSetup);
        ComPtr<IBaseFilter> sinkFilter(static_cast<IBaseFilter*>(sink));
        EXPECT_EQ(graph->AddFilter(sourceFilter.Get(), L"Source"), S_OK);
        EXPECT_EQ(graph->AddFilter(filter, L"Filter under test"), S_OK);
        EXPECT_EQ(graph->AddFilter(sinkFilter.Get(), L"Sink"), S_OK);
        r.upstream = graph->ConnectDirect(testsupport::FirstPin(source, PINDIR_OUTPUT).Get(),
                                          testsupport::FirstPin(filter, PINDIR_INPUT).Get(), nullptr);
        if (SUCCEEDED(r.upstream))
            r.downstream = graph->ConnectDirect(testsupport::FirstPin(filter, PINDIR_OUTPUT).Get(),
                                                testsupport::FirstPin(sink, PINDIR_INPUT).Get(), nullptr);
        if (SUCCEEDED(r.upstream) && SUCCEEDED(r.downstream)) {
            r.outputType = sink->ConnectedType();
            ComPtr<IMediaControl> control;
            EXPECT_EQ(graph.QueryTo(control), S_OK);
            EXPECT_TRUE(SUCCEEDED(control->Run()));
            r.ended = sink->WaitForEnd(20000);
            EXPECT_TRUE(SUCCEEDED(control->Stop()));
            r.samples = sink->Samples();
            AM_MEDIA_TYPE mt = {};
            if (SUCCEEDED(testsupport::FirstPin(filter, PINDIR_OUTPUT)->ConnectionMediaType(&mt))) {
                r.outputAfterStop = CMediaType(mt);
                FreeMediaType(mt);
            }
        }
        Ignore(graph->RemoveFilter(sourceFilter.Get()));
        Ignore(graph->RemoveFilter(filter));
        Ignore(graph->RemoveFilter(sinkFilter.Get()));
    }
    r.lastRelease = filter->Release();
    return r;
}
