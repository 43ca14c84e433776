// The walk over the movie data of an AVI file: every part and every complete
// stream chunk, found by reading chunk headers only and seeking over payloads,
// whatever the size fields of the parts and movie lists say.
#pragma once
#include <cstdint>
#include <vector>
#include "AviHeader.h"
#include "FileAccess.h"

namespace avirepair {

struct StreamChunk {
    uint64_t pos;   // the chunk header
    uint32_t id;    // e.g. '00dc'
    uint32_t size;  // payload bytes
    uint32_t stream;
};

struct MoviePart {
    uint64_t riffPos = 0;  // 'RIFF' of the part
    uint64_t moviPos = 0;  // its 'LIST' 'movi'
    uint64_t idx1Pos = 0;  // a complete legacy index behind the movie list, or 0
    uint64_t endPos = 0;   // where the next part begins (0 for the last part)
    std::vector<StreamChunk> chunks;
};

class AviScan {
public:
    // How the walk ended: at the end of the file, at a chunk the file ends in,
    // or at bytes that are no chunk (a hole of zeros with no chunk behind it,
    // or anything else).
    enum class End { Clean, Torn, Zeros, Garbage };

    // False when a read fails.
    bool Run(FileAccess& file, const AviHeader& header);

    std::vector<MoviePart> parts;
    // Holes of zeros where a chunk was due, each up to the next chunk found
    // behind it: what lies before and after a hole is kept.
    struct Hole {
        uint64_t pos, end;
    };
    std::vector<Hole> holes;
    End end = End::Clean;
    uint64_t stopPos = 0;  // where the walk stopped
    uint64_t dataEnd = 0;  // end of the last stream chunk's payload (no pad)
    // Chunks that a standard index already on disk calls no key frame, sorted.
    std::vector<uint64_t> notKey;
    bool IsKey(uint64_t chunkPos) const;

private:
    enum class Where { Movie, TopLevel, PartHead };
    bool Step(FileAccess& file, uint64_t size, uint64_t& pos, Where& where, bool& done);
    bool ZerosFrom(FileAccess& file, uint64_t pos, uint64_t size);
    bool NextChunk(FileAccess& file, uint64_t from, uint64_t size, uint64_t& found);
    bool IsChunkHead(FileAccess& file, uint64_t pos, uint64_t size, const uint8_t* h);
    bool ReadKeyFlags(FileAccess& file, uint64_t pos, uint32_t length);
    bool StreamOf(uint32_t id, uint32_t& stream) const;
    void DropEmptyParts();

    uint32_t streamCount_ = 0;
};

}  // namespace avirepair
