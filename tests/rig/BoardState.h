// What a board's crossbar and tuner have set, shared by the board's filters and
// read by its streaming threads (hence atomics, no lock).
#pragma once
#include <atomic>
#include <memory>

struct BoardState {
    std::atomic<int> videoInput{0};  // connector type routed to the video decoder, 0: none
    std::atomic<int> channel{0};     // tuned channel, 0: no tuner
    std::atomic<bool> gone{false};   // unplugged once: this instance delivers nothing ever again
};

using SharedBoardState = std::shared_ptr<BoardState>;

// Name of a video connector type as the picture shows it.
inline const char* ConnectorName(int type)
{
    static const char* const names[] = {"Tuner",         "Composite",       "SVideo",       "RGB",  "YRYBY",
                                        "SerialDigital", "ParallelDigital", "SCSI",         "AUX",  "1394",
                                        "USB",           "VideoDecoder",    "VideoEncoder", "SCART"};
    return type >= 1 && type <= 14 ? names[type - 1] : "";
}
