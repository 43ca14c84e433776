#include "HeaderRebuild.h"
#include <algorithm>
#include <cstring>
#include "RiffBytes.h"

namespace avirepair {

namespace {

constexpr uint32_t MaxIndexEntries = 4096;
constexpr size_t BitmapHeader = 40;
constexpr size_t WaveHeader = 16;
constexpr uint32_t AviHasIndex = 0x10, AviIsInterleaved = 0x100, AviTrustChunkType = 0x800;

uint32_t ChunkCode(size_t stream, bool video)
{
    return uint32_t('0' + stream / 10) | uint32_t('0' + stream % 10) << 8 |
           (video ? uint32_t('d') << 16 | uint32_t('c') << 24 : uint32_t('w') << 16 | uint32_t('b') << 24);
}

void AppendChunk(std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& payload)
{
    Append32(out, id);
    Append32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() & 1) out.push_back(0);
}

// A frame time as a stream's scale and rate: 1001/n for the NTSC family,
// 1/n for whole rates, otherwise the frame time in 100 ns units over 10^7.
void FrameRate(int64_t frameTime, uint32_t& scale, uint32_t& rate)
{
    if (frameTime <= 0) frameTime = 333667;
    for (uint32_t n = 1000; n <= 240000; n += 1000)
        if (std::llabs(frameTime - int64_t(10010000000ll / n)) <= 1 && 10010000000ll % n != 0) {
            scale = 1001;
            rate = n;
            return;
        }
    if (10000000 % frameTime == 0) {
        scale = 1;
        rate = uint32_t(10000000 / frameTime);
        return;
    }
    scale = uint32_t(std::min<int64_t>(frameTime, UINT32_MAX));
    rate = 10000000;
}

}  // namespace

HeaderRebuild::Result HeaderRebuild::Make(FileAccess& file, const RecordingInfo& info)
{
    if (!Describe(info)) return Result::Unsupported;
    const uint64_t size = file.Size();
    std::vector<uint8_t> head(size_t(std::min(size, SearchLength)));
    if (!head.empty() && !file.ReadAt(0, head.data(), head.size())) return Result::Failed;
    moviPos = 0;
    // A movie list's head at an even offset, else the first chunk of a described
    // stream: the list's head was lost with the header and goes right before it.
    // Whichever comes first: a later part has a movie list of its own.
    for (uint64_t p = 12; p + 8 <= head.size() && !moviPos; p += 2) {
        if (p + 12 <= head.size() && Get32(&head[p]) == cc::LIST && Get32(&head[p + 8]) == cc::movi)
            moviPos = p;
        else if (p >= 24 && IsChunkAt(head, size, p))
            moviPos = p - 12;
    }
    if (!moviPos) return Result::NoMovie;
    // The largest super indexes that fit (each entry is one part); none when
    // not even one entry does.
    const uint64_t perEntry = 16 * streams_.size();
    Lay(0);
    const uint64_t bare = bytes.size() + 32 * streams_.size();
    uint64_t capacity = moviPos > bare + 8 ? (moviPos - bare - 8) / perEntry : 0;
    for (capacity = std::min<uint64_t>(capacity + 1, MaxIndexEntries);; --capacity) {
        Lay(uint32_t(capacity));
        if (Fill()) return Result::Ok;
        if (capacity == 0) return Result::NoRoom;
    }
}

// The file's chunk header of each stream from its media type.
bool HeaderRebuild::Describe(const RecordingInfo& info)
{
    streams_.clear();
    frameTime_ = info.frameTime;
    for (size_t i = 0; i < info.streams.size(); ++i) {
        const MediaType& t = info.streams[i];
        Stream s;
        std::vector<uint8_t> strh(56, 0);
        if (t.major == RecordingInfo::Video &&
            (t.formatType == RecordingInfo::VideoInfo || t.formatType == RecordingInfo::VideoInfo2)) {
            const size_t bmi = t.formatType == RecordingInfo::VideoInfo ? 48 : 72;
            if (t.format.size() < bmi + BitmapHeader) return false;
            if (!frameTime_) frameTime_ = int64_t(Get64(&t.format[40]));
            s.video = true;
            s.strf.assign(t.format.begin() + bmi, t.format.end());
            s.width = Get32(&s.strf[4]);
            const int32_t height = int32_t(Get32(&s.strf[8]));
            s.height = uint32_t(height < 0 ? -int64_t(height) : height);
            uint32_t scale = 0, rate = 0;
            FrameRate(info.frameTime ? info.frameTime : int64_t(Get64(&t.format[40])), scale, rate);
            Put32(&strh[0], cc::vids);
            Put32(&strh[4], Get32(&s.strf[16]));  // handler: the compression
            Put32(&strh[20], scale);
            Put32(&strh[24], rate);
            Put32(&strh[40], 0xFFFFFFFFu);  // quality: default
            Put16(&strh[52], uint16_t(s.width));
            Put16(&strh[54], uint16_t(s.height));
        } else if (t.major == RecordingInfo::Audio && t.formatType == RecordingInfo::WaveFormatEx) {
            if (t.format.size() < WaveHeader) return false;
            const size_t length = t.format.size() >= 18
                                      ? std::min<size_t>(t.format.size(), 18 + Get16(&t.format[16]))
                                      : WaveHeader;
            s.strf.assign(t.format.begin(), t.format.begin() + length);
            const uint32_t blockAlign = Get16(&s.strf[12]), bytesPerSecond = Get32(&s.strf[8]);
            if (!blockAlign || !bytesPerSecond) return false;
            Put32(&strh[0], cc::auds);
            Put32(&strh[20], blockAlign);
            Put32(&strh[24], bytesPerSecond);
            Put32(&strh[40], 0xFFFFFFFFu);
            Put32(&strh[44], blockAlign);  // sample size
        } else {
            return false;
        }
        s.strh = strh;
        s.chunkId = ChunkCode(i, s.video);
        streams_.push_back(std::move(s));
    }
    return !streams_.empty();
}

// A chunk of a described stream at pos whose end is the file's end or the
// head of another chunk: two chunk heads in a row are no coincidence.
bool HeaderRebuild::IsChunkAt(const std::vector<uint8_t>& head, uint64_t fileSize, uint64_t pos) const
{
    auto isStream = [&](uint32_t id) {
        const uint8_t d0 = uint8_t(id), d1 = uint8_t(id >> 8);
        if (d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9') return false;
        const size_t n = size_t((d0 - '0') * 10 + (d1 - '0'));
        if (n >= streams_.size()) return false;
        const uint32_t kind = id >> 16;
        return streams_[n].video ? kind == ('d' | 'c' << 8) || kind == ('d' | 'b' << 8)
                                 : kind == ('w' | 'b' << 8);
    };
    if (!isStream(Get32(&head[pos]))) return false;
    const uint64_t next = PadToWord(pos + 8 + Get32(&head[pos + 4]));
    if (next >= fileSize) return pos + 8 + Get32(&head[pos + 4]) <= fileSize;
    if (next + 4 > head.size()) return true;  // beyond what was read: trust the one
    const uint32_t id = Get32(&head[next]);
    return isStream(id) || id == cc::JUNK || id == cc::LIST || id == cc::RIFF || id == cc::idx1 ||
           (uint8_t(id) == 'i' && uint8_t(id >> 8) == 'x');
}

// The header list with super indexes of the given capacity, behind the RIFF head.
void HeaderRebuild::Lay(uint32_t indexCapacity)
{
    bytes.clear();
    Append32(bytes, cc::RIFF);
    Append32(bytes, 0);
    Append32(bytes, cc::AVI);
    Append32(bytes, cc::LIST);
    Append32(bytes, 0);
    Append32(bytes, cc::hdrl);

    std::vector<uint8_t> avih(56, 0);
    const Stream* video = nullptr;
    for (const Stream& s : streams_)
        if (s.video && !video) video = &s;
    uint32_t scale = 1, rate = 1;
    if (video) FrameRate(frameTime_, scale, rate);
    Put32(&avih[0], video ? uint32_t(uint64_t(scale) * 1000000 / rate) : 0);
    Put32(&avih[12], AviHasIndex | AviIsInterleaved | AviTrustChunkType);
    Put32(&avih[24], uint32_t(streams_.size()));
    if (video) {
        Put32(&avih[32], video->width);
        Put32(&avih[36], video->height);
    }
    AppendChunk(bytes, cc::avih, avih);

    for (const Stream& s : streams_) {
        const size_t strl = bytes.size();
        Append32(bytes, cc::LIST);
        Append32(bytes, 0);
        Append32(bytes, cc::strl);
        AppendChunk(bytes, cc::strh, s.strh);
        AppendChunk(bytes, Fourcc("strf"), s.strf);
        if (indexCapacity) {
            std::vector<uint8_t> indx(24 + 16 * size_t(indexCapacity), 0);
            Put16(&indx[0], 4);
            Put32(&indx[8], s.chunkId);
            AppendChunk(bytes, cc::indx, indx);
        }
        Put32(&bytes[strl + 4], uint32_t(bytes.size() - strl - 8));
    }
    Append32(bytes, cc::LIST);
    Append32(bytes, 4 + 8 + 248);
    Append32(bytes, cc::odml);
    AppendChunk(bytes, cc::dmlh, std::vector<uint8_t>(248, 0));
    Put32(&bytes[16], uint32_t(bytes.size() - 20));
}

// JUNK up to the movie list, then the list's head; false when the header
// does not fit (a gap too small for a JUNK head does not either).
bool HeaderRebuild::Fill()
{
    if (moviPos < bytes.size()) return false;
    const uint64_t gap = moviPos - bytes.size();
    if (gap > 0 && gap < 8) return false;
    if (gap) AppendChunk(bytes, cc::JUNK, std::vector<uint8_t>(size_t(gap - 8), 0));
    Append32(bytes, cc::LIST);
    Append32(bytes, 0);
    Append32(bytes, cc::movi);
    return true;
}

bool RebuiltView::ReadAt(uint64_t pos, void* data, size_t length)
{
    uint8_t* out = static_cast<uint8_t*>(data);
    if (pos < head_.size()) {
        const size_t n = size_t(std::min<uint64_t>(length, head_.size() - pos));
        std::memcpy(out, head_.data() + pos, n);
        out += n;
        pos += n;
        length -= n;
    }
    return length == 0 || file_.ReadAt(pos, out, length);
}

}  // namespace avirepair
