// Lip sync read from a recording of the stand-in board and audio device with
// their markers on: the board draws a white block on the frame that holds each
// whole second of stream time, and the audio device clicks on the sound sample
// of that second. The check walks the file as a player lays it out (each
// stream from its strh start, one video chunk per frame time, empty chunks
// included, sound by its sample count) and pairs each marked frame with its
// click. The marker also says where the second lies inside its frame, so the
// offset has no frame-sized error.
//
// Uncompressed UYVY video and 16-bit PCM sound only. Portable: no Windows header.
#pragma once
#include "FileAccess.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lipsync {

struct Pair {
    double video = 0;                                // where the picture has the marked instant, seconds
    double sound = 0;                                // where the sound has it
    double Offset() const { return sound - video; }  // > 0: the sound is late
};

struct Report {
    std::string error;                     // empty when the file could be read
    double frameTime = 0;                  // seconds
    uint64_t frames = 0, emptyFrames = 0;  // video chunks; empty ones are dropped frames
    double videoStart = 0, videoEnd = 0;   // the picture's span on the file's time line
    double soundStart = 0, soundEnd = 0;   // the sound's
    std::vector<Pair> pairs;               // in file order
    uint64_t unpairedMarks = 0, unpairedClicks = 0;

    // The pairs at the start, the middle and the end (null when there are none).
    const Pair* Start() const { return pairs.empty() ? nullptr : &pairs.front(); }
    const Pair* Middle() const { return pairs.empty() ? nullptr : &pairs[pairs.size() / 2]; }
    const Pair* End() const { return pairs.empty() ? nullptr : &pairs.back(); }
    double WorstOffset() const;  // the largest offset in size, with its sign
};

Report Check(avirepair::FileAccess& file);

// A file read through stdio (64-bit offsets), for the command line and tests.
class StdioFile : public avirepair::FileAccess {
public:
    explicit StdioFile(const std::string& path);
    ~StdioFile() override;
    bool Open() const { return file_ != nullptr; }
    uint64_t Size() override;
    bool ReadAt(uint64_t pos, void* data, size_t length) override;
    bool WriteAt(uint64_t, const void*, size_t) override { return false; }
    bool Truncate(uint64_t) override { return false; }
    bool Flush() override { return true; }

private:
    std::FILE* file_ = nullptr;
};

// The report as the command line prints it.
std::string Describe(const Report& report);

}  // namespace lipsync
