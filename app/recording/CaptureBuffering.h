// How much a recording asks the capture pins to buffer before they connect, so
// that a writer that stalls (another program writing to the disk, a volume that
// freezes for a moment) costs no frame: the board's driver keeps capturing into
// the free buffers, and the queue drains once the write returns.
//
// Video: one second at the format in force plus two frames (one held by the
// stalled write, one spare), bounded by MaxVideoBufferBytes. Sound: as many
// buffers of one frame time each, so it rides out the same stall. A pin without
// IAMBufferNegotiation, or one that grants less, records as before; a trace
// says so.
#pragma once
#include <windows.h>
#include <strmif.h>

struct BufferRequest {
    LONG count = 0;
    LONG bytes = 0;  // per buffer
};

class CaptureBuffering {
public:
    // 256 MiB: one second and the two spares at every format the program asks
    // for, 1080 UYVY at 59.94 fps included (62 frames of 4,147,200 bytes, 257
    // MB); more than that is what a 64-bit process on a 4 GB machine should not
    // pin for a queue, so formats beyond get fewer seconds, never less than the
    // drivers' usual three buffers.
    static constexpr LONGLONG MaxVideoBufferBytes = 256LL * 1024 * 1024;
    static constexpr REFERENCE_TIME Stall = 10000000;  // one second
    static constexpr LONG SpareFrames = 2;

    static BufferRequest Video(LONG frameBytes, REFERENCE_TIME frameTime);
    static BufferRequest Audio(const WAVEFORMATEX& format, REFERENCE_TIME frameTime);

    // On the unconnected capture pin of a device filter (null: nothing). Returns
    // what was asked (count 0: nothing); *frameTime gets the video format's.
    static BufferRequest SuggestVideo(ICaptureGraphBuilder2* builder, IBaseFilter* device,
                                      REFERENCE_TIME* frameTime);
    static BufferRequest SuggestAudio(ICaptureGraphBuilder2* builder, IBaseFilter* device,
                                      REFERENCE_TIME frameTime);
    // After a recording, before the pin connects for the preview again: the
    // pin's own buffers (a preview needs no second of them).
    static void Restore(ICaptureGraphBuilder2* builder, IBaseFilter* device, const GUID* major);
    // After connection: a trace when the pin granted less than was asked.
    static void CheckGranted(ICaptureGraphBuilder2* builder, IBaseFilter* device, const GUID* major,
                             const BufferRequest& asked);
};
