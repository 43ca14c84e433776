// Runs crafted frames through one processing filter in the real filter graph
// (source -> filter -> recording sink) and hands back what arrived.
#pragma once
#include "CFrameSource.h"
#include "CRecordingSink.h"
#include "picture/DeintFrame.h"

#include <functional>
#include <string>

struct RunResult {
    HRESULT upstream = E_FAIL;    // connecting source -> filter
    HRESULT downstream = E_FAIL;  // connecting filter -> sink
    bool ended = false;           // end of stream reached the sink
    std::vector<peers::ReceivedSample> samples;
    CMediaType outputType;       // the sink's connection type before the run
    CMediaType outputAfterStop;  // the filter output's connection type after Stop
    ULONG lastRelease = 99;      // what the filter's last Release returned
};

struct RunSetup {
    CLSID clsid;
    // Called with the filter before it is connected (SetMode and so on).
    std::function<void(IBaseFilter*)> configure;
    CMediaType inputType;
    std::vector<peers::PushedFrame> frames;
    LONG sinkWidth = 0;  // > 0: the sink asks for this (wider) width
    // Not null: the sink's allocator attaches this type to its first buffer, as a
    // renderer padding rows does.
    const CMediaType* rendererType = nullptr;
};

RunResult RunFilter(const RunSetup& setup);

// A UYVY (or HDYC) type of the given size at 29.97 frames per second.
CMediaType VideoType(LONG width, LONG height, bool hdyc = false);

using Frame = std::vector<uint8_t>;
// Frames n = 0, 1, ... at n x 333667, each lasting 333667, each a sync point.
std::vector<peers::PushedFrame> Timed(const std::vector<Frame>& frames);

// Progressive film frame i of width x height: a ramp and a bright bar that moves
// 6 pixels a frame; the frame number is in the first byte.
Frame FilmFrame(LONG width, LONG height, int i);
// The top field's rows from top, the bottom field's from bottom.
Frame Interlace(const Frame& top, const Frame& bottom, LONG width, LONG height);
// filmFrames frames of film in 3:2 pulldown (2, 3, 2, 3 ... fields each), as
// interlaced frames.
std::vector<Frame> Telecined(LONG width, LONG height, int filmFrames);

inline picture::FrameIn View(const std::vector<uint8_t>& f, int stride)
{
    return picture::FrameIn{f.data(), stride};
}
