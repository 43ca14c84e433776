#include "AviHeader.h"
#include "RiffBytes.h"

namespace avirepair {

namespace {

// A header list larger than this is not one a capture program writes.
constexpr uint32_t MaxHeaderList = 1u << 20;

constexpr size_t ChunkHeader = 8;
constexpr size_t ListHeader = 12;
constexpr size_t AvihLength = 56;
constexpr size_t StrhLength = 48;
constexpr size_t IndxHeader = 24;
constexpr size_t IndxEntry = 16;

}  // namespace

AviHeader::Result AviHeader::Read(FileAccess& file)
{
    // Nothing of an earlier read stays (a header read again from a rebuilt view).
    *this = AviHeader();
    const uint64_t size = file.Size();
    uint8_t head[ListHeader];
    if (size < ListHeader || !file.ReadAt(0, head, ListHeader)) return Result::NotAvi;
    if (Get32(head) != cc::RIFF || Get32(head + 8) != cc::AVI) return Result::NotAvi;
    riffSize = Get32(head + 4);

    // Top-level chunks of the first part up to its movie list; their sizes were
    // written with them, unlike the sizes of the part and of the movie list.
    bool haveList = false;
    for (uint64_t pos = ListHeader;;) {
        uint8_t h[ListHeader];
        if (pos + ListHeader > size || !file.ReadAt(pos, h, ListHeader)) return Result::Torn;
        const uint32_t id = Get32(h), length = Get32(h + 4), type = Get32(h + 8);
        if (id == cc::LIST && type == cc::movi) {
            if (!haveList) return Result::NotAvi;
            moviPos = pos;
            moviSize = length;
            return Result::Ok;
        }
        if (pos + ChunkHeader + length > size) return Result::Torn;
        if (id == cc::LIST && type == cc::hdrl && !haveList) {
            if (length > MaxHeaderList) return Result::NotAvi;
            listPos = pos;
            list.resize(ChunkHeader + length);
            if (!file.ReadAt(pos, list.data(), list.size())) return Result::Torn;
            if (!ParseList()) return Result::NotAvi;
            haveList = true;
        }
        pos = PadToWord(pos + ChunkHeader + length);
    }
}

int AviHeader::VideoStream() const
{
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].type == cc::vids) return int(i);
    return -1;
}

bool AviHeader::ParseList()
{
    for (size_t pos = ListHeader; pos + ChunkHeader <= list.size();) {
        const uint32_t id = Get32(&list[pos]), length = Get32(&list[pos + 4]);
        const size_t payload = pos + ChunkHeader, end = payload + length;
        if (end > list.size()) return false;
        if (id == cc::avih && length >= AvihLength) avihOffset = payload;
        if (id == cc::LIST && length >= 4) {
            const uint32_t type = Get32(&list[payload]);
            if (type == cc::strl && !ParseStreamList(payload + 4, end)) return false;
            if (type == cc::odml && end - payload >= 4 + ChunkHeader + 4 &&
                Get32(&list[payload + 4]) == cc::dmlh)
                dmlhOffset = payload + 4 + ChunkHeader;
        }
        pos = PadToWord(end);
    }
    return avihOffset != 0 && !streams.empty() && streams.size() <= 100;
}

bool AviHeader::ParseStreamList(size_t begin, size_t end)
{
    StreamHeader stream;
    bool haveStrh = false;
    for (size_t pos = begin; pos + ChunkHeader <= end;) {
        const uint32_t id = Get32(&list[pos]), length = Get32(&list[pos + 4]);
        const size_t payload = pos + ChunkHeader;
        if (payload + length > end) return false;
        if (id == cc::strh && length >= StrhLength) {
            const uint8_t* p = &list[payload];
            stream.type = Get32(p);
            stream.suggestedBuffer = Get32(p + 36);
            stream.sampleSize = Get32(p + 44);
            stream.strhOffset = payload;
            haveStrh = true;
        }
        if (id == cc::indx && length >= IndxHeader) {
            stream.indxOffset = payload;
            stream.indxCapacity = uint32_t((length - IndxHeader) / IndxEntry);
            stream.indxInUse = Get32(&list[payload + 4]);
        }
        pos = PadToWord(payload + length);
    }
    if (!haveStrh) return false;
    streams.push_back(stream);
    return true;
}

}  // namespace avirepair
