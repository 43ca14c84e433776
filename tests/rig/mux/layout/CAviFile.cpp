/*
 * Builds an AVI file in one or more RIFF parts through positioned writes to a ByteSink. Streams
 * are added first, then Begin writes a header of fixed length, Append adds chunks and remembers
 * their index entries, and Finish writes the indexes and real sizes. When a chunk would push a
 * part over its limit, Append closes the part and opens the next. pos_ is where the next bytes go,
 * and partStart_ and moviList_ locate the current part and its chunk list. Resume lets a finished
 * file grow further.
 */
#include "CAviFile.h"

#include <algorithm>

namespace {

constexpr uint32_t Fourcc(char a, char b, char c, char d)
{
    // The first letter lands in the lowest byte, so U32 writes the letters in reading order. The
    // uint8_t casts stop a negative char from spreading into the higher bytes.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Stream n's chunk ids: "nndc" (video), "nnwb" (audio), "ixnn" (its index chunks).
uint32_t StreamFourcc(int n, char c, char d)
{
    // Stream 12 gives "12dc". Two digits are all there is room for, hence the limit of 100 streams
    // in AddStream.
    return Fourcc(char('0' + n / 10), char('0' + n % 10), c, d);
}
uint32_t IndexFourcc(int n)
{
    return Fourcc('i', 'x', char('0' + n / 10), char('0' + n % 10));
}

constexpr uint32_t AvifHasIndex = 0x10, AvifIsInterleaved = 0x100, AvifTrustCkType = 0x800;
constexpr uint32_t AviifKeyframe = 0x10;
constexpr uint32_t NotKeyframe = 0x80000000u;  // ix## entry size bit
constexpr uint8_t IndexOfIndexes = 0, IndexOfChunks = 1;
// The index header sizes leave out the 8-byte chunk header: 2+1+1+4+4+8+4 = 24 for the index of
// chunks.
constexpr uint32_t ChunkHeader = 8, StdIndexHeader = 24, SuperIndexHeader = 24;
constexpr uint32_t StdIndexEntry = 8, SuperIndexEntry = 16, LegacyIndexEntry = 16;
constexpr uint32_t DmlhSize = 248;
constexpr uint32_t AvixHeader = 24;  // RIFF size 'AVIX' LIST size 'movi'

// Little-endian byte builder.
class Bytes {
public:
    void U8(uint8_t v) { b_.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void U64(uint64_t v)
    {
        U32(uint32_t(v));
        U32(uint32_t(v >> 32));
    }
    void Zeros(size_t n) { b_.insert(b_.end(), n, 0); }
    void Append(const std::vector<uint8_t>& v) { b_.insert(b_.end(), v.begin(), v.end()); }
    void PadEven()
    {
        if (b_.size() & 1) U8(0);
    }
    // A chunk or list header whose size is filled in by Close.
    size_t Open(uint32_t id)
    {
        U32(id);
        // The returned position is that of the size field, to be handed to Close after the content
        // is written.
        size_t at = b_.size();
        U32(0);
        return at;
    }
    size_t OpenList(uint32_t list, uint32_t type)
    {
        size_t at = Open(list);
        U32(type);
        return at;
    }
    // The size leaves out the id and the size field itself. With the field at 4 and 10 bytes of
    // content the buffer holds 18 bytes, and 18-4-4 = 10.
    void Close(size_t at) { Put32(at, uint32_t(b_.size() - at - 4)); }
    void Put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b_[at + i] = uint8_t(v >> (8 * i));
    }
    size_t Size() const { return b_.size(); }
    const std::vector<uint8_t>& Get() const { return b_; }

private:
    std::vector<uint8_t> b_;
};

}  // namespace

CAviFile::CAviFile(ByteSink& sink, uint64_t partLimit, uint32_t superIndexEntries)
    : sink_(sink), partLimit_(partLimit), superEntries_(superIndexEntries)
{}

int CAviFile::AddStream(const AviStreamDesc& desc)
{
    // A stream added after Begin would lengthen the header and overwrite the first chunks.
    if (begun_ || streams_.size() >= 100) return -1;
    Stream s;
    s.desc = desc;
    int n = static_cast<int>(streams_.size());
    s.chunkId = desc.video ? StreamFourcc(n, 'd', 'c') : StreamFourcc(n, 'w', 'b');
    streams_.push_back(std::move(s));
    return n;
}

uint32_t CAviFile::Units(const Stream& s, uint32_t size) const
{
    // Audio counts blocks, so 19200 bytes at sample size 4 are 4800 units. Video has sample size 0
    // and counts one unit per chunk, even an empty one.
    return s.desc.sampleSize ? size / s.desc.sampleSize : 1;
}

// Must give the same length at every call, because PatchSizes writes it again over the old one
// with chunks right behind. Only field values change; the stream count, the formats and the index
// reserve stay fixed after Begin.
std::vector<uint8_t> CAviFile::Header() const
{
    const Stream* video = nullptr;
    for (const Stream& s : streams_)
        if (s.desc.video) {
            video = &s;
            break;
        }
    uint32_t largest = 0, bytesPerSecond = 0;
    for (const Stream& s : streams_) {
        largest = std::max(largest, s.largest);
        // Video is estimated from its largest chunk: 100000 bytes at 30000/1001 give 2997002 bytes
        // a second.
        if (s.desc.scale)
            bytesPerSecond += uint32_t(uint64_t(s.desc.sampleSize ? s.desc.sampleSize : s.largest) *
                                       s.desc.rate / s.desc.scale);
    }

    Bytes b;
    startOffsets_.assign(streams_.size(), 0);
    b.U32(Fourcc('R', 'I', 'F', 'F'));
    b.U32(uint32_t(firstPartSize_));
    b.U32(Fourcc('A', 'V', 'I', ' '));
    size_t hdrl = b.OpenList(Fourcc('L', 'I', 'S', 'T'), Fourcc('h', 'd', 'r', 'l'));

    size_t avih = b.Open(Fourcc('a', 'v', 'i', 'h'));
    // Microseconds per frame, rounded down: 1001 * 1000000 / 30000 = 33366.
    b.U32(video && video->desc.rate ? uint32_t(uint64_t(video->desc.scale) * 1000000 / video->desc.rate) : 0);
    b.U32(bytesPerSecond);
    b.U32(0);  // padding granularity
    b.U32((legacyIndex_ ? AvifHasIndex : 0) | AvifIsInterleaved | AvifTrustCkType);
    b.U32(video ? uint32_t(video->firstPartChunks) : 0);  // frames in the first part
    b.U32(0);                                             // initial frames
    b.U32(uint32_t(streams_.size()));
    b.U32(largest);
    b.U32(video ? uint32_t(video->desc.width) : 0);
    b.U32(video ? uint32_t(video->desc.height) : 0);
    b.Zeros(16);
    b.Close(avih);

    for (size_t i = 0; i < streams_.size(); ++i) {
        const Stream& s = streams_[i];
        size_t strl = b.OpenList(Fourcc('L', 'I', 'S', 'T'), Fourcc('s', 't', 'r', 'l'));
        size_t strh = b.Open(Fourcc('s', 't', 'r', 'h'));
        b.U32(s.desc.video ? Fourcc('v', 'i', 'd', 's') : Fourcc('a', 'u', 'd', 's'));
        b.U32(s.desc.handler);
        b.U32(0);  // flags
        b.U16(0);  // priority
        b.U16(0);  // language
        b.U32(0);  // initial frames
        b.U32(s.desc.scale);
        b.U32(s.desc.rate);
        // Remembers where the start field lies, so that SetStart can patch these four bytes alone.
        startOffsets_[i] = b.Size();
        b.U32(s.start);
        b.U32(uint32_t(s.units));  // length: the whole file
        b.U32(s.largest);
        b.U32(0xFFFFFFFFu);  // quality: default
        b.U32(s.desc.sampleSize);
        b.U16(0);
        b.U16(0);
        b.U16(uint16_t(s.desc.width));
        b.U16(uint16_t(s.desc.height));
        b.Close(strh);

        size_t strf = b.Open(Fourcc('s', 't', 'r', 'f'));
        b.Append(s.desc.format);
        b.Close(strf);
        b.PadEven();

        // Super index: a fixed reserve, so it never moves while the file grows.
        size_t indx = b.Open(Fourcc('i', 'n', 'd', 'x'));
        b.U16(4);  // longs per entry
        b.U8(0);   // sub type
        b.U8(IndexOfIndexes);
        b.U32(uint32_t(s.super.size()));
        b.U32(s.chunkId);
        b.Zeros(12);
        for (const SuperEntry& e : s.super) {
            b.U64(e.offset);
            b.U32(e.size);
            b.U32(e.duration);
        }
        // The used entries must not outnumber the reserve, or this count would wrap. Append
        // refuses chunks early enough to keep that true.
        b.Zeros(size_t(superEntries_ - s.super.size()) * SuperIndexEntry);
        b.Close(indx);
        b.Close(strl);
    }

    size_t odml = b.OpenList(Fourcc('L', 'I', 'S', 'T'), Fourcc('o', 'd', 'm', 'l'));
    size_t dmlh = b.Open(Fourcc('d', 'm', 'l', 'h'));
    b.U32(video ? uint32_t(video->chunks) : 0);  // frames in the whole file
    b.Zeros(DmlhSize - 4);
    b.Close(dmlh);
    b.Close(odml);
    b.Close(hdrl);

    b.U32(Fourcc('L', 'I', 'S', 'T'));
    b.U32(uint32_t(firstMoviSize_));
    b.U32(Fourcc('m', 'o', 'v', 'i'));
    return b.Get();
}

bool CAviFile::SetStart(int stream, uint32_t units)
{
    if (stream < 0 || stream >= StreamCount()) return false;
    Stream& s = streams_[stream];
    if (s.start == units) return true;
    s.start = units;
    // Before Begin the value only needs storing, as Header will write it. Afterwards the field in
    // the file is patched in place.
    if (!begun_) return true;
    uint8_t field[4];
    for (int i = 0; i < 4; ++i) field[i] = uint8_t(units >> (8 * i));
    return sink_.WriteAt(startOffsets_[stream], field, 4);
}

bool CAviFile::Begin()
{
    if (begun_ || streams_.empty()) return false;
    std::vector<uint8_t> header = Header();
    if (!sink_.WriteAt(0, header.data(), header.size())) return false;
    begun_ = true;
    parts_ = 1;
    partStart_ = 0;
    pos_ = fileEnd_ = header.size();
    // The header ends with the 12 bytes of the 'movi' list header, so that list starts 12 bytes
    // before the first chunk.
    moviList_ = pos_ - 12;
    return sink_.Flush();
}

uint64_t CAviFile::OpenIndexBytes(int extraStream) const
{
    uint64_t bytes = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        // The chunk about to be added needs an index entry too, perhaps the first of its stream
        // and thus a whole new index chunk. Ten open entries plus this one take 8 + 24 + 8*11 =
        // 120 bytes.
        uint64_t n = streams_[i].open.size() + (int(i) == extraStream ? 1 : 0);
        if (n) bytes += ChunkHeader + StdIndexHeader + StdIndexEntry * n;
    }
    return bytes;
}

bool CAviFile::WouldOverflow(int stream, uint64_t chunkBytes) const
{
    bool partHasChunks = pos_ > moviList_ + 12;
    // An empty part is never closed, since a new one would offer no more room.
    if (!partHasChunks) return false;
    uint64_t bytes = pos_ + chunkBytes - partStart_ + OpenIndexBytes(stream);
    // Only the first part carries idx1, with one entry for each chunk of all streams plus the new
    // one.
    if (parts_ == 1 && legacyIndex_) bytes += ChunkHeader + LegacyIndexEntry * (legacy_.size() + 1);
    return bytes >= partLimit_;
}

bool CAviFile::Append(int stream, const void* data, uint32_t size, bool key)
{
    if (!begun_ || finished_ || stream < 0 || stream >= StreamCount()) return false;
    uint64_t chunkBytes = ChunkHeader + size + (size & 1);
    // With its part header and its index entry it must fit in an empty part.
    if (size > 0x7FFFFFFFu ||
        AvixHeader + chunkBytes + ChunkHeader + StdIndexHeader + StdIndexEntry >= partLimit_)
        return false;
    // The switch comes before anything of the chunk is written, because it moves pos_ and
    // partStart_. It can also add a super index entry, so the check for a full super index has to
    // follow it.
    if (WouldOverflow(stream, chunkBytes) && !(ClosePart() && OpenPart())) return false;
    Stream& s = streams_[stream];
    // Each part adds one index chunk per stream; a full super index takes no more.
    if (s.super.size() + 1 >= superEntries_) return false;

    uint32_t header[2] = {s.chunkId, size};
    uint8_t header8[8];
    for (int i = 0; i < 8; ++i) header8[i] = uint8_t(header[i / 4] >> (8 * (i % 4)));
    static const uint8_t pad = 0;
    // The records below change only after all writes succeeded. After a failure pos_ still points
    // to the start of this chunk, and no index mentions it.
    if (!sink_.WriteAt(pos_, header8, 8) || (size && !sink_.WriteAt(pos_ + 8, data, size)) ||
        ((size & 1) && !sink_.WriteAt(pos_ + 8 + size, &pad, 1)))
        return false;

    // The entry points at the data behind the 8-byte header, counted from the part's start, which
    // WriteOpenIndexes stores as base offset. Sizes stay below 2^31, leaving the top bit free to
    // mark a chunk that is not a key frame.
    s.open.push_back({uint32_t(pos_ + 8 - partStart_), size | (key ? 0 : NotKeyframe)});
    uint32_t units = Units(s, size);
    s.openUnits += units;
    s.units += units;
    s.chunks++;
    s.largest = std::max(s.largest, size);
    if (parts_ == 1) {
        // These counts and the idx1 entries stop growing with the second part. The first chunk of
        // the file gets idx1 offset 4, just behind the fourcc.
        s.firstPartChunks++;
        // idx1 offsets count from the 'movi' fourcc of the first part.
        legacy_.push_back({s.chunkId, key ? AviifKeyframe : 0, uint32_t(pos_ - (moviList_ + 8)), size});
    }
    // chunkBytes includes the pad byte, so the next chunk starts at an even offset again.
    pos_ += chunkBytes;
    fileEnd_ = std::max(fileEnd_, pos_);
    return sink_.Flush();
}

bool CAviFile::WriteOpenIndexes()
{
    for (size_t i = 0; i < streams_.size(); ++i) {
        Stream& s = streams_[i];
        // A stream without new chunks gets no index chunk and uses up no super index entry.
        if (s.open.empty()) continue;
        Bytes b;
        size_t ix = b.Open(IndexFourcc(int(i)));
        b.U16(2);  // longs per entry
        b.U8(0);   // sub type
        b.U8(IndexOfChunks);
        b.U32(uint32_t(s.open.size()));
        b.U32(s.chunkId);
        b.U64(partStart_);  // base offset
        b.U32(0);
        for (const IndexEntry& e : s.open) {
            b.U32(e.offset);
            b.U32(e.size);
        }
        b.Close(ix);
        if (!sink_.WriteAt(pos_, b.Get().data(), b.Size())) return false;
        // The super index records the position, the full size with chunk header, and the units
        // covered. Clearing the open entries afterwards makes sure that a chunk is indexed only
        // once.
        s.super.push_back({pos_, uint32_t(b.Size()), uint32_t(s.openUnits)});
        s.open.clear();
        s.openUnits = 0;
        pos_ += b.Size();
    }
    fileEnd_ = std::max(fileEnd_, pos_);
    return true;
}

bool CAviFile::WriteLegacyIndex(uint64_t at, uint64_t* size)
{
    *size = 0;
    // With the legacy index switched off this succeeds with size 0, and callers need no case of
    // their own.
    if (!legacyIndex_) return true;
    Bytes b;
    size_t idx1 = b.Open(Fourcc('i', 'd', 'x', '1'));
    for (const LegacyEntry& e : legacy_) {
        b.U32(e.id);
        b.U32(e.flags);
        b.U32(e.offset);
        b.U32(e.size);
    }
    b.Close(idx1);
    *size = b.Size();
    return sink_.WriteAt(at, b.Get().data(), b.Size());
}

bool CAviFile::PatchSizes(uint64_t moviEnd, uint64_t partEnd)
{
    if (parts_ == 1) {
        // A RIFF size leaves out the fourcc and the size field, 8 bytes together: a list from 1000
        // to 6000 gets 4992. The first part's sizes are kept in members because Header writes them
        // again at later closes.
        firstMoviSize_ = moviEnd - moviList_ - 8;
        firstPartSize_ = partEnd - partStart_ - 8;
    } else {
        uint8_t riff[4], movi[4];
        for (int i = 0; i < 4; ++i) {
            riff[i] = uint8_t((partEnd - partStart_ - 8) >> (8 * i));
            movi[i] = uint8_t((moviEnd - moviList_ - 8) >> (8 * i));
        }
        // Later parts lie outside the header, so their two size fields are patched directly.
        if (!sink_.WriteAt(partStart_ + 4, riff, 4) || !sink_.WriteAt(moviList_ + 4, movi, 4)) return false;
    }
    // The header carries the super indexes and the counts: rewritten at every close.
    std::vector<uint8_t> header = Header();
    return sink_.WriteAt(0, header.data(), header.size());
}

bool CAviFile::ClosePart()
{
    if (!WriteOpenIndexes()) return false;
    // Taken after the ix chunks and before idx1: the former belong to the 'movi' list, while idx1
    // follows it inside the same RIFF part.
    uint64_t moviEnd = pos_;
    if (parts_ == 1) {
        uint64_t size = 0;
        if (!WriteLegacyIndex(pos_, &size)) return false;
        pos_ += size;
    }
    fileEnd_ = std::max(fileEnd_, pos_);
    return PatchSizes(moviEnd, pos_);
}

bool CAviFile::OpenPart()
{
    Bytes b;
    b.U32(Fourcc('R', 'I', 'F', 'F'));
    // Both sizes stay 0 until PatchSizes fills them in when the part is closed or the file
    // finished.
    b.U32(0);
    b.U32(Fourcc('A', 'V', 'I', 'X'));
    b.U32(Fourcc('L', 'I', 'S', 'T'));
    b.U32(0);
    b.U32(Fourcc('m', 'o', 'v', 'i'));
    if (!sink_.WriteAt(pos_, b.Get().data(), b.Size())) return false;
    // The part's state moves on only after its header was written. PatchSizes relies on
    // partStart_, moviList_ and parts_ all describing the same part.
    partStart_ = pos_;
    moviList_ = pos_ + 12;
    pos_ += AvixHeader;
    fileEnd_ = std::max(fileEnd_, pos_);
    ++parts_;
    return true;
}

bool CAviFile::Finish()
{
    if (!begun_) return false;
    // A repeated call succeeds without writing the indexes again.
    if (finished_) return true;
    if (!WriteOpenIndexes()) return false;
    // pos_ already lies behind the new ix chunks, which stay in the list even if the file is
    // resumed.
    uint64_t moviEnd = pos_, partEnd = pos_;
    if (parts_ == 1) {
        uint64_t size = 0;
        // Written behind the data without moving pos_: Resume writes over it.
        if (!WriteLegacyIndex(pos_, &size)) return false;
        partEnd += size;
    }
    if (!PatchSizes(moviEnd, partEnd)) return false;
    // In a first part with idx1 the file ends behind that index, past pos_.
    fileEnd_ = partEnd;
    finished_ = true;
    return sink_.Flush();
}

bool CAviFile::Resume()
{
    if (!begun_ || !finished_) return false;
    // Nothing is written here. The next Append overwrites idx1 at pos_, and the file needs another
    // Finish to get matching sizes and indexes. Each such round takes one more super index entry
    // for every stream that received chunks.
    finished_ = false;
    return true;
}
