#include "KeptBytes.h"
#include <algorithm>
#include "RiffBytes.h"

namespace avirepair {

namespace {

constexpr uint64_t Mark = 0x3250454B4B534956ull;  // "VISKKEP2"
constexpr size_t HeadBytes = 8 + 8 + 8 + 8 + 4 + 8 + 4;
constexpr uint64_t MaxKept = 64u << 20;

uint64_t Checksum(const uint8_t* p, size_t n)
{
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

struct Range {
    uint64_t begin, end;
};

// The blocks under the edits and the file's last block, within the file,
// joined where they touch.
std::vector<Range> BlocksToKeep(const std::vector<Edit>& edits, uint64_t size)
{
    const uint64_t b = KeptBytes::Block;
    std::vector<Range> ranges;
    for (const Edit& e : edits) ranges.push_back({e.pos / b * b, (e.pos + e.bytes.size() + b - 1) / b * b});
    if (size) ranges.push_back({(size - 1) / b * b, size});
    for (Range& r : ranges) r.end = std::min(r.end, size);
    std::sort(ranges.begin(), ranges.end(), [](const Range& x, const Range& y) { return x.begin < y.begin; });
    std::vector<Range> joined;
    for (const Range& r : ranges) {
        if (r.begin >= r.end) continue;
        if (!joined.empty() && r.begin <= joined.back().end)
            joined.back().end = std::max(joined.back().end, r.end);
        else
            joined.push_back(r);
    }
    return joined;
}

// The first whole block of the file that no kept range covers: the repair never
// writes it, so it tells whether the file is still the one the bytes came from.
Range WitnessBlock(const std::vector<Range>& kept, uint64_t size)
{
    const uint64_t b = KeptBytes::Block;
    for (uint64_t at = 0; at + b <= size; at += b) {
        bool covered = false;
        for (const Range& r : kept) covered = covered || (r.begin < at + b && at < r.end);
        if (!covered) return {at, at + b};
    }
    return {0, 0};
}

}  // namespace

// Layout: mark, length of the file, the longest it may be while the repair
// runs, the witness block (position, length, checksum), number of blocks, each
// block (position, length, bytes), checksum of everything before it.
bool KeptBytes::Keep(FileAccess& file, FileAccess& keep, const std::vector<Edit>& edits,
                     uint64_t repairedLength)
{
    const uint64_t size = file.Size();
    const std::vector<Range> blocks = BlocksToKeep(edits, size);
    const Range witness = WitnessBlock(blocks, size);
    std::vector<uint8_t> witnessBytes(size_t(witness.end - witness.begin));
    if (!witnessBytes.empty() && !file.ReadAt(witness.begin, witnessBytes.data(), witnessBytes.size()))
        return false;
    std::vector<uint8_t> out;
    Append64(out, Mark);
    Append64(out, size);
    // A write torn by a power cut spoils whole blocks, up to the end of the last.
    Append64(out, (std::max(repairedLength, size) + Block - 1) / Block * Block);
    Append64(out, witness.begin);
    Append32(out, uint32_t(witnessBytes.size()));
    Append64(out, Checksum(witnessBytes.data(), witnessBytes.size()));
    Append32(out, uint32_t(blocks.size()));
    for (const Range& r : blocks) {
        Append64(out, r.begin);
        Append32(out, uint32_t(r.end - r.begin));
        const size_t at = out.size();
        out.resize(at + size_t(r.end - r.begin));
        if (!file.ReadAt(r.begin, &out[at], size_t(r.end - r.begin))) return false;
    }
    Append64(out, Checksum(out.data(), out.size()));
    return keep.WriteAt(0, out.data(), out.size()) && keep.Truncate(out.size()) && keep.Flush();
}

bool KeptBytes::Load(FileAccess& keep, std::vector<uint8_t>& body)
{
    const uint64_t size = keep.Size();
    if (size < HeadBytes + 8 || size > MaxKept) return false;
    body.resize(size_t(size));
    if (!keep.ReadAt(0, body.data(), body.size())) return false;
    return Get64(body.data()) == Mark &&
           Checksum(body.data(), body.size() - 8) == Get64(&body[body.size() - 8]);
}

bool KeptBytes::Present(FileAccess& keep)
{
    std::vector<uint8_t> body;
    return Load(keep, body);
}

bool KeptBytes::Clear(FileAccess& keep)
{
    return keep.Truncate(0) && keep.Flush();
}

// The file is the one the bytes were kept from: its length is within what the
// repair can have made of it, and the block the repair never writes is as it was.
bool KeptBytes::SameFile(FileAccess& file, const std::vector<uint8_t>& body)
{
    const uint64_t size = file.Size();
    if (size < Get64(&body[8]) || size > Get64(&body[16])) return false;
    const uint64_t at = Get64(&body[24]);
    const uint32_t length = Get32(&body[32]);
    if (length > Block || at + length > size) return false;
    std::vector<uint8_t> witness(length);
    if (length && !file.ReadAt(at, witness.data(), length)) return false;
    return Checksum(witness.data(), witness.size()) == Get64(&body[36]);
}

KeptBytes::Result KeptBytes::Restore(FileAccess& file, FileAccess& keep)
{
    std::vector<uint8_t> body;
    if (!Load(keep, body)) return keep.Size() == 0 || Clear(keep) ? Result::None : Result::Failed;
    // Never over a file that changed since: the kept bytes stay for whoever
    // can tell what happened.
    if (!SameFile(file, body)) return Result::OtherFile;
    const uint64_t length = Get64(&body[8]);
    const size_t end = body.size() - 8;
    size_t at = HeadBytes;
    for (uint32_t n = Get32(&body[HeadBytes - 4]); n > 0; --n) {
        if (at + 12 > end) return Result::Failed;
        const uint64_t pos = Get64(&body[at]);
        const uint32_t count = Get32(&body[at + 8]);
        at += 12;
        if (at + count > end || pos + count > length) return Result::Failed;
        if (!file.WriteAt(pos, &body[at], count)) return Result::Failed;
        at += count;
    }
    // Only once the old bytes are back on disk may their copy go.
    if (!file.Flush() || !file.Truncate(length) || !file.Flush() || !Clear(keep)) return Result::Failed;
    return Result::Restored;
}

}  // namespace avirepair
