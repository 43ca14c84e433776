// What a repair writes: the new index data that goes behind the last complete
// chunk, and the header fields that are overwritten afterwards, in write order.
#pragma once
#include <cstdint>
#include <vector>
#include "AviHeader.h"
#include "AviScan.h"

namespace avirepair {

struct Edit {
    uint64_t pos;
    std::vector<uint8_t> bytes;
};

class RepairPlan {
public:
    enum class Result { Ok, TooLarge, IndexFull };

    Result Make(const AviHeader& header, const AviScan& scan);

    uint64_t writePos = 0;      // the tail is written here: the end of the last chunk
    std::vector<uint8_t> tail;  // pad byte, standard indexes, legacy index
    uint64_t fileEnd = 0;       // the repaired file's length
    std::vector<Edit> edits;    // header list, later parts, the first part's size last
    uint64_t frames = 0;        // video frames of the repaired file

private:
    struct SuperEntry {
        uint64_t pos;
        uint32_t size;
        uint32_t duration;
    };

    uint32_t Duration(const StreamHeader& stream, uint64_t chunks, uint64_t bytes) const;
    uint64_t TailPos() const { return writePos + tail.size(); }
    void AppendStandardIndexes(const AviHeader& header, const AviScan& scan, const MoviePart& part);
    void AppendLegacyIndex(const AviScan& scan, const MoviePart& part);
    Result PatchHeaderList(const AviHeader& header, const AviScan& scan, std::vector<uint8_t>& list);
    Result AddPartSizes(const AviScan& scan);

    std::vector<std::vector<SuperEntry>> super_;
    std::vector<uint32_t> chunkIds_;
    uint64_t lastMovieEnd_ = 0;
};

}  // namespace avirepair
