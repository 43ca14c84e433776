// What the program knows of a recording when it starts, kept beside the file
// while it runs: each stream's media type as the multiplexer took it (in the
// order of its inputs, which is the order of the file's streams), the frame
// time and the sampling rate. Lines of key=value, the format blocks in hex,
// so that a file a crash left without a header can have one rebuilt.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace avirepair {

struct MediaType {
    std::string major, subtype, formatType;  // GUIDs as "{XXXXXXXX-XXXX-...}"
    std::vector<uint8_t> format;             // the format block
};

class RecordingInfo {
public:
    std::vector<MediaType> streams;
    int64_t frameTime = 0;    // 100 ns units per video frame; 0 without video
    uint32_t sampleRate = 0;  // samples per second of the sound; 0 without sound

    std::string Text() const;
    // False for text that is no complete description (cut off, edited, of
    // another program): nothing is rebuilt from it.
    bool Parse(const std::string& text);

    // The GUIDs a rebuild understands.
    static const char* const Video;
    static const char* const Audio;
    static const char* const VideoInfo;
    static const char* const VideoInfo2;
    static const char* const WaveFormatEx;
};

}  // namespace avirepair
