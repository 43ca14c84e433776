// CAviFile: the layout of an AVI 2.0 (OpenDML) file that grows while it is written.
//
//   RIFF 'AVI ' { LIST 'hdrl' {...}  LIST 'movi' { chunks, ix## }  idx1 }
//   RIFF 'AVIX' { LIST 'movi' { chunks, ix## } } ...
//
// Every chunk goes to the sink when it is appended, so whatever was appended is on
// disk even when Finish never runs; the header holds placeholder sizes (0) until a
// part closes or Finish runs. A part closes before it would reach the part limit;
// its standard index chunks (one per stream) end its movi list, and the first part
// also gets the legacy idx1. tests/rig/mux/README.md describes the layout exactly.
//
// Portable: no Windows header. Not thread-safe: the owner serialises the calls.
#pragma once
#include "ByteSink.h"

#include <cstdint>
#include <vector>

struct AviStreamDesc {
    bool video = true;
    uint32_t handler = 0;  // strh fccHandler: the video compression FOURCC, 0 for audio
    uint32_t scale = 1;    // strh time base: rate / scale units per second
    uint32_t rate = 1;
    uint32_t sampleSize = 0;  // 0 for video (a frame per chunk), the block size for audio
    int32_t width = 0;        // video frame size (strh rcFrame, avih)
    int32_t height = 0;
    std::vector<uint8_t> format;  // strf: BITMAPINFOHEADER (+ extra) or WAVEFORMATEX (+ extra)
};

class CAviFile {
public:
    static constexpr uint64_t DefaultPartLimit = uint64_t(1) << 30;  // parts stay under 1 GiB
    // Index chunks per stream and file: one per part and stream (4 TiB of parts).
    static constexpr uint32_t DefaultSuperIndexEntries = 4096;

    explicit CAviFile(ByteSink& sink, uint64_t partLimit = DefaultPartLimit,
                      uint32_t superIndexEntries = DefaultSuperIndexEntries);

    // Before Begin.
    int AddStream(const AviStreamDesc& desc);
    void SetLegacyIndex(bool on) { legacyIndex_ = on; }

    // Writes the header (with placeholders) and opens the first movi list.
    bool Begin();
    // One chunk of a stream, written at once; key: a key frame (audio: always).
    // False when it cannot be written: a write failed, the chunk does not fit in a
    // part, or the stream's super index is full.
    bool Append(int stream, const void* data, uint32_t size, bool key);
    // Closes the open part: its index chunks, idx1 for the first part, every size and
    // count in the headers. Append may go on after Resume.
    bool Finish();
    bool Resume();
    // The stream's strh start: where its first chunk lies on the file's time
    // line, in its own units (frames, audio blocks). Written into the header at
    // once, so a file cut short keeps it.
    bool SetStart(int stream, uint32_t units);

    bool Begun() const { return begun_; }
    bool Finished() const { return finished_; }
    int StreamCount() const { return static_cast<int>(streams_.size()); }
    uint64_t Chunks(int stream) const { return streams_[stream].chunks; }
    uint64_t End() const { return fileEnd_; }
    int Parts() const { return static_cast<int>(parts_); }

private:
    struct IndexEntry {
        uint32_t offset, size;
    };  // ix##: from the part's base
    struct SuperEntry {
        uint64_t offset;
        uint32_t size, duration;
    };
    struct LegacyEntry {
        uint32_t id, flags, offset, size;
    };
    struct Stream {
        AviStreamDesc desc;
        uint32_t chunkId = 0;  // '00dc', '01wb', ...
        uint32_t start = 0;    // strh start
        uint64_t chunks = 0;   // in the whole file
        uint64_t firstPartChunks = 0;
        uint64_t units = 0;  // strh units: frames, or audio blocks
        uint32_t largest = 0;
        std::vector<IndexEntry> open;  // chunks of the open part not indexed yet
        uint64_t openUnits = 0;
        std::vector<SuperEntry> super;
    };

    uint64_t HeaderSize() const;
    std::vector<uint8_t> Header() const;
    uint64_t OpenIndexBytes(int extraStream) const;
    bool WouldOverflow(int stream, uint64_t chunkBytes) const;
    bool WriteOpenIndexes();
    bool WriteLegacyIndex(uint64_t at, uint64_t* size);
    bool ClosePart();
    bool OpenPart();
    bool PatchSizes(uint64_t moviEnd, uint64_t partEnd);
    uint32_t Units(const Stream& s, uint32_t size) const;

    ByteSink& sink_;
    const uint64_t partLimit_;
    const uint32_t superEntries_;
    bool legacyIndex_ = true;
    std::vector<Stream> streams_;
    std::vector<LegacyEntry> legacy_;  // chunks of the first part, for idx1
    bool begun_ = false;
    bool finished_ = false;
    uint32_t parts_ = 0;
    uint64_t partStart_ = 0;  // offset of the open part's 'RIFF'
    uint64_t moviList_ = 0;   // offset of the open part's 'LIST' movi
    uint64_t pos_ = 0;        // where the next chunk goes
    uint64_t fileEnd_ = 0;
    mutable std::vector<size_t> startOffsets_;  // each strh start field in the header
    uint64_t firstPartSize_ = 0;                // RIFF size fields of the first part, 0 while open
    uint64_t firstMoviSize_ = 0;
};
