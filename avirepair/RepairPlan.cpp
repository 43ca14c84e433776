#include "RepairPlan.h"
#include <algorithm>
#include "RiffBytes.h"

namespace avirepair {

namespace {

constexpr uint32_t KeyFrame = 0x10;            // legacy index entry flag
constexpr uint32_t NotKeyFrame = 0x80000000u;  // standard index size bit
constexpr uint8_t IndexOfIndexes = 0, IndexOfChunks = 1;

uint32_t IndexId(uint32_t stream)
{
    return uint32_t('i') | uint32_t('x') << 8 | uint32_t('0' + stream / 10) << 16 |
           uint32_t('0' + stream % 10) << 24;
}

Edit SizeEdit(uint64_t pos, uint64_t size)
{
    Edit e{pos + 4, std::vector<uint8_t>(4)};
    Put32(e.bytes.data(), uint32_t(size));
    return e;
}

}  // namespace

uint32_t RepairPlan::Duration(const StreamHeader& stream, uint64_t chunks, uint64_t bytes) const
{
    // A stream with a sample size counts its length in samples, others in chunks.
    return uint32_t(stream.sampleSize ? bytes / stream.sampleSize : chunks);
}

RepairPlan::Result RepairPlan::Make(const AviHeader& header, const AviScan& scan)
{
    super_.assign(header.streams.size(), {});
    chunkIds_.assign(header.streams.size(), 0);
    tail.clear();
    edits.clear();
    writePos = scan.dataEnd;
    tail.resize(PadToWord(writePos) - writePos, 0);

    for (const MoviePart& part : scan.parts) AppendStandardIndexes(header, scan, part);
    lastMovieEnd_ = TailPos();
    if (scan.parts.size() == 1) AppendLegacyIndex(scan, scan.parts[0]);
    fileEnd = TailPos();

    const int video = header.VideoStream();
    frames = 0;
    for (const MoviePart& part : scan.parts)
        for (const StreamChunk& c : part.chunks) frames += video >= 0 && c.stream == uint32_t(video);

    if (Result r = AddPartSizes(scan); r != Result::Ok) return r;
    std::vector<uint8_t> list = header.list;
    if (Result r = PatchHeaderList(header, scan, list); r != Result::Ok) return r;
    // The header list goes first: the file reads as finished once the last
    // part size that was a placeholder is written.
    edits.insert(edits.begin(), Edit{header.listPos, std::move(list)});
    // Holes first: each becomes a JUNK chunk up to the chunk behind it.
    std::vector<Edit> holes;
    for (const AviScan::Hole& h : scan.holes) {
        Edit e{h.pos, std::vector<uint8_t>(8)};
        Put32(e.bytes.data(), cc::JUNK);
        Put32(e.bytes.data() + 4, uint32_t(h.end - h.pos - 8));
        holes.push_back(std::move(e));
    }
    edits.insert(edits.begin(), holes.begin(), holes.end());
    return Result::Ok;
}

// One standard index per stream of the part, each chunk's offset counted from
// the part's movie list. A chunk no index on disk calls a delta frame is a key
// frame (chunk headers do not tell).
void RepairPlan::AppendStandardIndexes(const AviHeader& header, const AviScan& scan, const MoviePart& part)
{
    for (uint32_t s = 0; s < header.streams.size(); ++s) {
        std::vector<const StreamChunk*> chunks;
        uint64_t bytes = 0;
        for (const StreamChunk& c : part.chunks)
            if (c.stream == s) {
                chunks.push_back(&c);
                bytes += c.size;
            }
        if (chunks.empty()) continue;
        if (!chunkIds_[s]) chunkIds_[s] = chunks[0]->id;

        const uint64_t pos = TailPos();
        const uint32_t length = uint32_t(24 + 8 * chunks.size());
        Append32(tail, IndexId(s));
        Append32(tail, length);
        tail.push_back(2);  // longs per entry
        tail.push_back(0);
        tail.push_back(0);  // sub-type
        tail.push_back(IndexOfChunks);
        Append32(tail, uint32_t(chunks.size()));
        Append32(tail, chunks[0]->id);
        Append64(tail, part.moviPos);
        Append32(tail, 0);
        for (const StreamChunk* c : chunks) {
            Append32(tail, uint32_t(c->pos + 8 - part.moviPos));
            Append32(tail, c->size | (scan.IsKey(c->pos) ? 0 : NotKeyFrame));
        }
        super_[s].push_back({pos, 8 + length, Duration(header.streams[s], chunks.size(), bytes)});
    }
}

// The legacy index lists the data chunks of the first part, offsets counted
// from the 'movi' code of its list.
void RepairPlan::AppendLegacyIndex(const AviScan& scan, const MoviePart& part)
{
    Append32(tail, cc::idx1);
    Append32(tail, uint32_t(16 * part.chunks.size()));
    for (const StreamChunk& c : part.chunks) {
        Append32(tail, c.id);
        Append32(tail, scan.IsKey(c.pos) ? KeyFrame : 0);
        Append32(tail, uint32_t(c.pos - (part.moviPos + 8)));
        Append32(tail, c.size);
    }
}

// The sizes of every part and movie list; the later parts first, the first
// part's movie list and then the first part last of all.
RepairPlan::Result RepairPlan::AddPartSizes(const AviScan& scan)
{
    const size_t last = scan.parts.size() - 1;
    std::vector<Edit> first;
    for (size_t k = 0; k <= last; ++k) {
        const MoviePart& p = scan.parts[k];
        const uint64_t end = k == last ? fileEnd : scan.parts[k + 1].riffPos;
        const uint64_t movieEnd = k == last ? lastMovieEnd_ : p.idx1Pos ? p.idx1Pos : end;
        const uint64_t riffSize = end - p.riffPos - 8, movieSize = movieEnd - p.moviPos - 8;
        if (riffSize > MaxRiffSize) return Result::TooLarge;
        std::vector<Edit>& to = k == 0 ? first : edits;
        to.push_back(SizeEdit(p.moviPos, movieSize));
        to.push_back(SizeEdit(p.riffPos, riffSize));
    }
    edits.insert(edits.end(), first.begin(), first.end());
    return Result::Ok;
}

RepairPlan::Result RepairPlan::PatchHeaderList(const AviHeader& header, const AviScan& scan,
                                               std::vector<uint8_t>& list)
{
    const int video = header.VideoStream();
    uint64_t firstPartFrames = 0;
    for (const StreamChunk& c : scan.parts[0].chunks) firstPartFrames += c.stream == uint32_t(video);
    Put32(&list[header.avihOffset + 16], uint32_t(firstPartFrames));
    if (header.dmlhOffset) Put32(&list[header.dmlhOffset], uint32_t(frames));

    for (uint32_t s = 0; s < header.streams.size(); ++s) {
        const StreamHeader& stream = header.streams[s];
        uint64_t chunks = 0, bytes = 0;
        uint32_t largest = stream.suggestedBuffer;
        for (const MoviePart& part : scan.parts)
            for (const StreamChunk& c : part.chunks)
                if (c.stream == s) {
                    ++chunks;
                    bytes += c.size;
                    largest = std::max(largest, c.size);
                }
        Put32(&list[stream.strhOffset + 32], Duration(stream, chunks, bytes));
        Put32(&list[stream.strhOffset + 36], largest);

        if (!stream.indxOffset) continue;
        if (super_[s].size() > stream.indxCapacity) return Result::IndexFull;
        uint8_t* indx = &list[stream.indxOffset];
        Put16(indx, 4);  // longs per entry
        indx[2] = 0;
        indx[3] = IndexOfIndexes;
        Put32(indx + 4, uint32_t(super_[s].size()));
        if (chunkIds_[s]) Put32(indx + 8, chunkIds_[s]);
        std::fill(indx + 24, indx + 24 + 16 * size_t(stream.indxCapacity), uint8_t(0));
        for (size_t i = 0; i < super_[s].size(); ++i) {
            Put64(indx + 24 + 16 * i, super_[s][i].pos);
            Put32(indx + 32 + 16 * i, super_[s][i].size);
            Put32(indx + 36 + 16 * i, super_[s][i].duration);
        }
    }
    return Result::Ok;
}

}  // namespace avirepair
