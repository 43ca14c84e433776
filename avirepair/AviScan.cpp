#include "AviScan.h"
#include <algorithm>
#include "RiffBytes.h"

namespace avirepair {

namespace {

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}
bool IsLower(uint8_t c)
{
    return c >= 'a' && c <= 'z';
}

bool IsStandardIndex(uint32_t id)
{
    const uint8_t c[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    return c[0] == 'i' && c[1] == 'x' && IsDigit(c[2]) && IsDigit(c[3]);
}

}  // namespace

bool AviScan::StreamOf(uint32_t id, uint32_t& stream) const
{
    const uint8_t c[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    if (!IsDigit(c[0]) || !IsDigit(c[1]) || !IsLower(c[2]) || !IsLower(c[3])) return false;
    stream = uint32_t((c[0] - '0') * 10 + (c[1] - '0'));
    return stream < streamCount_;
}

bool AviScan::Run(FileAccess& file, const AviHeader& header)
{
    streamCount_ = uint32_t(header.streams.size());
    holes.clear();
    parts.assign(1, MoviePart{});
    parts[0].moviPos = header.moviPos;
    const uint64_t size = file.Size();
    uint64_t pos = header.moviPos + 12;
    Where where = Where::Movie;
    for (bool done = false; !done;)
        if (!Step(file, size, pos, where, done)) return false;
    stopPos = pos;
    if (end == End::Garbage && ZerosFrom(file, pos, size)) end = End::Zeros;
    DropEmptyParts();
    std::sort(notKey.begin(), notKey.end());
    const MoviePart& last = parts.back();
    dataEnd = last.chunks.empty() ? last.moviPos + 12 : last.chunks.back().pos + 8 + last.chunks.back().size;
    return true;
}

// One chunk or list header at pos: records it and moves past it.
bool AviScan::Step(FileAccess& file, uint64_t size, uint64_t& pos, Where& where, bool& done)
{
    done = true;
    if (pos >= size) {
        end = End::Clean;
        return true;
    }
    uint8_t h[12] = {};
    const uint64_t have = std::min<uint64_t>(12, size - pos);
    if (!file.ReadAt(pos, h, size_t(have))) return false;
    end = End::Torn;
    if (have < 8) return true;
    const uint32_t id = Get32(h), length = Get32(h + 4), type = have >= 12 ? Get32(h + 8) : 0;
    const uint64_t next = PadToWord(pos + 8 + length);
    const bool complete = pos + 8 + length <= size;
    MoviePart& part = parts.back();
    uint32_t stream = 0;

    if (where == Where::Movie && StreamOf(id, stream)) {
        if (!complete) return true;
        // Palette changes are kept in the file but are no frames.
        if (uint8_t(id >> 16) != 'p') part.chunks.push_back({pos, id, length, stream});
    } else if (id == cc::JUNK || IsStandardIndex(id)) {
        if (!complete) return true;
        if (id != cc::JUNK && where == Where::Movie && !ReadKeyFlags(file, pos, length)) return false;
    } else if (id == cc::LIST && where == Where::Movie) {
        if (have < 12) return true;
        // Interleaved 'rec ' lists are walked into; other lists are stepped over.
        if (type == cc::rec) {
            pos += 12;
            done = false;
            return true;
        }
        if (!complete) return true;
    } else if (id == cc::idx1 && where == Where::Movie && parts.size() == 1) {
        if (!complete) return true;
        part.idx1Pos = pos;
        where = Where::TopLevel;
    } else if (id == cc::RIFF && where != Where::PartHead) {
        if (have < 12) return true;
        if (type != cc::AVIX) {
            end = End::Garbage;
            return true;
        }
        part.endPos = pos;
        parts.push_back(MoviePart{});
        parts.back().riffPos = pos;
        pos += 12;
        where = Where::PartHead;
        done = false;
        return true;
    } else if (id == cc::LIST && where == Where::PartHead) {
        if (have < 12) return true;
        if (type != cc::movi) {
            end = End::Garbage;
            return true;
        }
        part.moviPos = pos;
        pos += 12;
        where = Where::Movie;
        done = false;
        return true;
    } else if (id == 0 && length == 0 && where == Where::Movie) {
        // A hole of zeros (blocks a crash left unwritten): the walk goes on at the
        // next chunk behind it, or ends here with what came before.
        uint64_t found = 0;
        if (!NextChunk(file, pos + 8, size, found)) return false;
        if (!found) {
            end = End::Zeros;
            return true;
        }
        holes.push_back({pos, found});
        pos = found;
        done = false;
        return true;
    } else {
        end = End::Garbage;
        return true;
    }
    pos = next;
    done = false;
    return true;
}

bool AviScan::IsKey(uint64_t chunkPos) const
{
    return !std::binary_search(notKey.begin(), notKey.end(), chunkPos);
}

// Key frames of compressed video are known only from the indexes the
// multiplexer wrote for the parts it closed: their flags are carried over.
bool AviScan::ReadKeyFlags(FileAccess& file, uint64_t pos, uint32_t length)
{
    uint8_t h[24];
    if (length < sizeof h) return true;
    if (!file.ReadAt(pos + 8, h, sizeof h)) return false;
    const uint32_t count = Get32(h + 4);
    if (Get16(h) != 2 || h[3] != 1 || count > (length - sizeof h) / 8) return true;
    std::vector<uint8_t> entries(size_t(count) * 8);
    if (!entries.empty() && !file.ReadAt(pos + 8 + sizeof h, entries.data(), entries.size())) return false;
    const uint64_t base = Get64(h + 12);
    for (uint32_t i = 0; i < count; ++i)
        if (Get32(&entries[8 * i + 4]) & 0x80000000u) notKey.push_back(base + Get32(&entries[8 * i]) - 8);
    return true;
}

// The first even offset from `from` on where a stream chunk begins that ends
// at the file's end or at the head of another chunk (two heads in a row are
// no coincidence of picture bytes); 0 when there is none.
bool AviScan::NextChunk(FileAccess& file, uint64_t from, uint64_t size, uint64_t& found)
{
    found = 0;
    constexpr size_t Step = 1 << 20;
    std::vector<uint8_t> block;
    for (uint64_t base = PadToWord(from); base + 8 <= size; base += Step) {
        block.resize(size_t(std::min<uint64_t>(Step + 8, size - base)));
        if (!file.ReadAt(base, block.data(), block.size())) return false;
        for (size_t i = 0; i + 8 <= block.size() && i < Step; i += 2) {
            if (!block[i]) continue;
            uint32_t stream = 0;
            if (!StreamOf(Get32(&block[i]), stream)) continue;
            if (!IsChunkHead(file, base + i, size, &block[i])) continue;
            found = base + i;
            return true;
        }
    }
    return true;
}

bool AviScan::IsChunkHead(FileAccess& file, uint64_t pos, uint64_t size, const uint8_t* h)
{
    const uint64_t end = pos + 8 + Get32(h + 4);
    if (end > size) return false;
    const uint64_t next = PadToWord(end);
    if (next >= size) return true;
    uint8_t n[4];
    if (next + 4 > size || !file.ReadAt(next, n, 4)) return false;
    const uint32_t id = Get32(n);
    uint32_t stream = 0;
    return StreamOf(id, stream) || IsStandardIndex(id) || id == cc::JUNK || id == cc::LIST ||
           id == cc::RIFF || id == cc::idx1;
}

bool AviScan::ZerosFrom(FileAccess& file, uint64_t pos, uint64_t size)
{
    std::vector<uint8_t> block(1 << 20);
    while (pos < size) {
        const size_t n = size_t(std::min<uint64_t>(block.size(), size - pos));
        if (!file.ReadAt(pos, block.data(), n)) return false;
        if (std::any_of(block.begin(), block.begin() + n, [](uint8_t b) { return b != 0; })) return false;
        pos += n;
    }
    return true;
}

// A later part the file ends in before its first complete chunk holds nothing:
// it goes, and the part before it becomes the last one.
void AviScan::DropEmptyParts()
{
    while (parts.size() > 1 && parts.back().chunks.empty()) {
        parts.pop_back();
        parts.back().endPos = 0;
    }
}

}  // namespace avirepair
