// What the test peers exchange: the video types they offer, the frames a source
// sends and the record a sink keeps of each sample.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"

#include <cstdint>
#include <vector>

namespace peers {

// 29.97 frames per second, in 100-nanosecond units.
constexpr REFERENCE_TIME NtscFrameTime = 333667;

// A packed 4:2:2 (or any other) video type with a VIDEOINFOHEADER.
CMediaType VideoType(const GUID& subtype, DWORD fourcc, LONG width, LONG height,
                     REFERENCE_TIME frameTime = NtscFrameTime);
CMediaType UyvyType(LONG width, LONG height, REFERENCE_TIME frameTime = NtscFrameTime);

// One sample a source sends: its data and flags. Frames longer than the buffer
// are cut to it.
struct PushedFrame {
    std::vector<uint8_t> bytes;
    bool timed = false;
    REFERENCE_TIME start = 0, stop = 0;
    bool sync = false;
    bool discontinuity = false;
};

// What a sink keeps of one sample. The starting values differ from any a sample
// can give, so a field the sink failed to read does not pass for a result.
struct ReceivedSample {
    std::vector<uint8_t> bytes;     // the actual data, when the sink keeps bytes
    const BYTE* address = nullptr;  // the buffer's start: whose buffer it was, never read later
    long length = -1;               // actual data length
    long size = -1;                 // the buffer's size
    HRESULT timeResult = E_FAIL;
    REFERENCE_TIME start = -1, stop = -1;  // -1 when the sample had no time
    REFERENCE_TIME arrival = -1;           // stream time at Receive; -1 when the graph was not running
    bool sync = false, discontinuity = false;
    BYTE first = 0;  // the first data byte (0 for an empty sample)
};

}  // namespace peers
