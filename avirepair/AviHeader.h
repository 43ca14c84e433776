// The header of a RIFF AVI file: where its stream headers, super indexes, frame
// counts and first movie list are, read from the first part of the file.
#pragma once
#include <cstdint>
#include <vector>
#include "FileAccess.h"

namespace avirepair {

struct StreamHeader {
    uint32_t type = 0;        // 'vids', 'auds', ...
    uint32_t sampleSize = 0;  // 0: one chunk is one unit of the stream's length
    uint32_t suggestedBuffer = 0;
    size_t strhOffset = 0;      // payload offsets within the header list
    size_t indxOffset = 0;      // 0: the stream has no super index
    uint32_t indxCapacity = 0;  // entries that fit into the super index chunk
    uint32_t indxInUse = 0;
};

class AviHeader {
public:
    enum class Result { Ok, NotAvi, Torn };

    // Reads and checks the header; Torn when the file ends inside it.
    Result Read(FileAccess& file);

    uint32_t riffSize = 0;      // size field of the first RIFF, as the file has it
    uint64_t listPos = 0;       // the 'LIST' 'hdrl' chunk
    std::vector<uint8_t> list;  // that whole chunk, header included
    size_t avihOffset = 0;      // payload offsets within list
    size_t dmlhOffset = 0;      // 0: no extended header
    std::vector<StreamHeader> streams;
    uint64_t moviPos = 0;  // the first 'LIST' 'movi' chunk
    uint32_t moviSize = 0;

    // The first video stream, or -1.
    int VideoStream() const;

private:
    bool ParseList();
    bool ParseStreamList(size_t begin, size_t end);
};

}  // namespace avirepair
