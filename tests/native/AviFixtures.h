// Crafted AVI files for the repair tests: a file in memory, a writer that lays
// out a recording the way a capture multiplexer does while it runs (placeholder
// sizes, parts, a legacy index written at the first part switch) and can also
// finish it, and a reader that checks a file's sizes and indexes on its own.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "FileAccess.h"
#include "RecordingInfo.h"
#include "RiffBytes.h"

namespace avitest {

using avirepair::Fourcc;

class MemoryFile : public avirepair::FileAccess {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes = {}) : data(std::move(bytes)) {}
    uint64_t Size() override { return data.size(); }
    bool ReadAt(uint64_t pos, void* out, size_t n) override
    {
        if (pos + n > data.size()) return false;
        std::memcpy(out, data.data() + pos, n);
        bytesRead += n;
        return true;
    }
    bool WriteAt(uint64_t pos, const void* in, size_t n) override
    {
        if (pos + n > data.size()) data.resize(pos + n);
        std::memcpy(data.data() + pos, in, n);
        return true;
    }
    bool Truncate(uint64_t size) override
    {
        data.resize(size);
        return true;
    }
    bool Flush() override { return true; }

    std::vector<uint8_t> data;
    uint64_t bytesRead = 0;
};

// A process that is killed after a number of changes to its files: the change
// it is killed in does not land, lands in part, or spoils the 4 KiB blocks it
// touches (a power failure on a disk without atomic block writes).
enum class Tear { None, Half, Blocks };

struct Crash {
    int changesLeft;
    Tear tear;
    bool Dead() const { return changesLeft < 0; }
};

class CrashingFile : public avirepair::FileAccess {
public:
    CrashingFile(MemoryFile& file, Crash& crash) : file_(file), crash_(crash) {}
    uint64_t Size() override { return file_.Size(); }
    bool ReadAt(uint64_t pos, void* out, size_t n) override
    {
        return !crash_.Dead() && file_.ReadAt(pos, out, n);
    }
    bool WriteAt(uint64_t pos, const void* in, size_t n) override
    {
        if (crash_.Dead()) return false;
        if (crash_.changesLeft-- > 0) return file_.WriteAt(pos, in, n);
        if (crash_.tear == Tear::Half) file_.WriteAt(pos, in, n / 2);
        if (crash_.tear == Tear::Blocks) {
            const uint64_t begin = pos / 4096 * 4096, end = (pos + n + 4095) / 4096 * 4096;
            std::vector<uint8_t> spoilt(size_t(end - begin), 0xEE);
            file_.WriteAt(begin, spoilt.data(), spoilt.size());
        }
        return false;
    }
    bool Truncate(uint64_t size) override
    {
        if (crash_.Dead() || crash_.changesLeft-- == 0) return false;
        return file_.Truncate(size);
    }
    bool Flush() override { return !crash_.Dead(); }

private:
    MemoryFile& file_;
    Crash& crash_;
};

struct CraftOptions {
    int frames = 30;
    int width = 16, height = 4;  // UYVY
    bool audio = true;           // a PCM chunk after every second frame
    uint32_t partLimit = 0;      // a new part once a part holds this many bytes; 0: one part
    bool closeAtSwitch = true;   // a part gets its indexes, sizes and the header its counts
                                 // when the next part begins
    int keyEvery = 0;            // compressed video ('00dc') with a key frame every so many; 0: UYVY
    int indexCapacity = 32;      // super index entries per stream
    bool finish = false;         // sizes, counts and indexes written as a mux's Stop does
};

// Where every stream chunk of a crafted file is: the first frame number of
// each video chunk is in its first four payload bytes.
struct CraftedChunk {
    uint64_t pos;
    uint32_t size;
    int stream;
    bool key;
};

class CraftedAvi {
public:
    explicit CraftedAvi(const CraftOptions& o) : o_(o) { Write(); }
    std::vector<uint8_t> bytes;
    std::vector<CraftedChunk> chunks;
    std::vector<uint64_t> partPos;  // 'RIFF' of every part
    uint64_t FrameBytes() const { return uint64_t(o_.width) * o_.height * 2; }
    // Complete video frames of a file cut to length.
    int FramesBefore(uint64_t length) const
    {
        int n = 0;
        for (const CraftedChunk& c : chunks) n += c.stream == 0 && c.pos + 8 + c.size <= length;
        return n;
    }

private:
    void U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) { avirepair::Append32(bytes, v); }
    void Cc(const char (&s)[5]) { U32(Fourcc(s)); }
    size_t Open(const char (&id)[5])
    {
        Cc(id);
        U32(0);
        return bytes.size();
    }
    size_t OpenList(const char (&type)[5])
    {
        Cc("LIST");
        U32(0);
        Cc(type);
        return bytes.size() - 4;
    }
    void Close(size_t payload) { avirepair::Put32(&bytes[payload - 4], uint32_t(bytes.size() - payload)); }
    void Chunk(const char (&id)[5], int stream, const std::vector<uint8_t>& payload, bool key = true);
    void UpdateHeader();
    void Write();
    void WriteHeader();
    void StreamList(bool video);
    void NewPart();
    void FinishPart(bool last);
    void Finish();

    CraftOptions o_;
    size_t avih_ = 0, dmlh_ = 0, strh_[2] = {}, indx_[2] = {};
    size_t movi_ = 0;  // payload start of the current part's movie list ('movi' code)
    size_t riff_ = 8;  // payload start of the current part
    struct Ix {
        uint64_t pos;
        uint32_t size;
        uint32_t duration;
    };
    std::vector<Ix> super_[2];
    size_t partFirstChunk_ = 0;
};

inline void CraftedAvi::Chunk(const char (&id)[5], int stream, const std::vector<uint8_t>& payload, bool key)
{
    chunks.push_back({bytes.size(), uint32_t(payload.size()), stream, key});
    Cc(id);
    U32(uint32_t(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    if (payload.size() & 1) bytes.push_back(0);
}

inline void CraftedAvi::Write()
{
    WriteHeader();
    for (int f = 0; f < o_.frames; ++f) {
        if (o_.partLimit && bytes.size() - movi_ > o_.partLimit) NewPart();
        std::vector<uint8_t> frame(FrameBytes());
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint8_t(i < 4 ? f >> (8 * i) : 16 + (f * 7 + i) % 200);
        if (o_.keyEvery)
            Chunk("00dc", 0, frame, f % o_.keyEvery == 0);
        else
            Chunk("00db", 0, frame);
        if (o_.audio && f % 2 == 1) Chunk("01wb", 1, std::vector<uint8_t>(1068, uint8_t(f)));
    }
    if (o_.finish) Finish();
}

inline void CraftedAvi::WriteHeader()
{
    Cc("RIFF");
    U32(0);
    Cc("AVI ");
    partPos.push_back(0);
    const size_t hdrl = OpenList("hdrl");
    avih_ = Open("avih");
    U32(33367);
    U32(0);
    U32(0);
    U32(0x10);
    U32(0);
    U32(0);
    U32(o_.audio ? 2 : 1);
    U32(uint32_t(FrameBytes()));
    U32(o_.width);
    U32(o_.height);
    for (int i = 0; i < 4; ++i) U32(0);
    Close(avih_);
    StreamList(true);
    if (o_.audio) StreamList(false);
    const size_t odml = OpenList("odml");
    dmlh_ = Open("dmlh");
    bytes.resize(bytes.size() + 248, 0);
    Close(dmlh_);
    Close(odml);
    Close(hdrl);
    const size_t junk = Open("JUNK");
    bytes.resize(bytes.size() + 100, 0);
    Close(junk);
    movi_ = OpenList("movi");
    avirepair::Put32(&bytes[movi_ - 4], 0);  // the movie list's size: a placeholder while recording
}

inline void CraftedAvi::StreamList(bool video)
{
    const int s = video ? 0 : 1;
    const size_t strl = OpenList("strl");
    strh_[s] = Open("strh");
    if (video) {
        Cc("vids");
        Cc("UYVY");
    } else {
        Cc("auds");
        U32(0);
    }
    U32(0);
    U32(0);
    U32(0);
    U32(video ? 1001 : 1);
    U32(video ? 30000 : 8000);  // scale, rate
    U32(0);
    U32(0);  // start, length
    U32(video ? uint32_t(FrameBytes()) : 1068);
    U32(0xFFFFFFFF);
    U32(video ? 0 : 2);  // sample size
    U16(0);
    U16(0);
    U16(uint16_t(o_.width));
    U16(uint16_t(o_.height));
    Close(strh_[s]);
    const size_t strf = Open("strf");
    if (video) {
        U32(40);
        U32(o_.width);
        U32(o_.height);
        U16(1);
        U16(16);
        Cc("UYVY");
        U32(uint32_t(FrameBytes()));
        U32(0);
        U32(0);
        U32(0);
        U32(0);
    } else {
        U16(1);
        U16(1);
        U32(8000);
        U32(16000);
        U16(2);
        U16(16);
    }
    Close(strf);
    indx_[s] = Open("indx");
    U16(4);
    bytes.push_back(0);
    bytes.push_back(0);
    U32(0);
    Cc(video ? "00db" : "01wb");
    U32(0);
    U32(0);
    U32(0);
    bytes.resize(bytes.size() + 16 * size_t(o_.indexCapacity), 0);
    Close(indx_[s]);
    Close(strl);
}

inline void CraftedAvi::NewPart()
{
    FinishPart(false);
    partPos.push_back(bytes.size());
    Cc("RIFF");
    U32(0);
    Cc("AVIX");
    riff_ = bytes.size() - 4;
    movi_ = OpenList("movi");
    avirepair::Put32(&bytes[movi_ - 4], 0);
    partFirstChunk_ = chunks.size();
}

// The index data a finishing multiplexer writes for the part it closes. While
// recording, only the first part gets its legacy index and sizes at a switch.
inline void CraftedAvi::FinishPart(bool last)
{
    const bool first = partPos.size() == 1;
    const bool close = o_.finish || (!last && o_.closeAtSwitch);
    if (close) {
        for (int s = 0; s < (o_.audio ? 2 : 1); ++s) {
            std::vector<const CraftedChunk*> own;
            uint64_t byteCount = 0;
            for (size_t i = partFirstChunk_; i < chunks.size(); ++i)
                if (chunks[i].stream == s) {
                    own.push_back(&chunks[i]);
                    byteCount += chunks[i].size;
                }
            if (own.empty()) continue;
            const uint64_t pos = bytes.size();
            const size_t ix = Open(s == 0 ? "ix00" : "ix01");
            U16(2);
            bytes.push_back(0);
            bytes.push_back(1);
            U32(uint32_t(own.size()));
            U32(avirepair::Get32(&bytes[own[0]->pos]));
            avirepair::Append64(bytes, movi_ - 8);
            U32(0);
            for (const CraftedChunk* c : own) {
                U32(uint32_t(c->pos + 8 - (movi_ - 8)));
                U32(c->size | (c->key ? 0 : 0x80000000u));
            }
            Close(ix);
            super_[s].push_back(
                {pos, uint32_t(bytes.size() - pos), uint32_t(s == 0 ? own.size() : byteCount / 2)});
        }
    }
    if (close) Close(movi_);
    if (first && close) {
        const size_t idx1 = Open("idx1");
        for (size_t i = partFirstChunk_; i < chunks.size(); ++i) {
            const CraftedChunk& c = chunks[i];
            U32(avirepair::Get32(&bytes[c.pos]));
            U32(c.key ? 0x10 : 0);
            U32(uint32_t(c.pos - (movi_)));
            U32(c.size);
        }
        Close(idx1);
    }
    if (close) Close(riff_);
    if (close) UpdateHeader();
}

inline void CraftedAvi::Finish()
{
    FinishPart(true);
}

// The counts and super index entries of the parts closed so far.
inline void CraftedAvi::UpdateHeader()
{
    int firstPartFrames = 0, frames = 0;
    uint64_t audioBytes = 0;
    for (const CraftedChunk& c : chunks) {
        if (c.stream == 0) {
            ++frames;
            firstPartFrames += partPos.size() == 1 || c.pos < partPos[1];
        } else
            audioBytes += c.size;
    }
    avirepair::Put32(&bytes[avih_ + 16], uint32_t(firstPartFrames));
    avirepair::Put32(&bytes[dmlh_], uint32_t(frames));
    avirepair::Put32(&bytes[strh_[0] + 32], uint32_t(frames));
    if (o_.audio) avirepair::Put32(&bytes[strh_[1] + 32], uint32_t(audioBytes / 2));
    for (int s = 0; s < (o_.audio ? 2 : 1); ++s) {
        // A full super index takes no more entries.
        const size_t used = std::min(super_[s].size(), size_t(o_.indexCapacity));
        avirepair::Put32(&bytes[indx_[s] + 4], uint32_t(used));
        for (size_t i = 0; i < used; ++i) {
            avirepair::Put64(&bytes[indx_[s] + 24 + 16 * i], super_[s][i].pos);
            avirepair::Put32(&bytes[indx_[s] + 32 + 16 * i], super_[s][i].size);
            avirepair::Put32(&bytes[indx_[s] + 36 + 16 * i], super_[s][i].duration);
        }
    }
}

// The description the program would have written for a crafted recording.
inline avirepair::RecordingInfo DescribeCrafted(const CraftOptions& o)
{
    using avirepair::RecordingInfo;
    avirepair::RecordingInfo info;
    info.frameTime = 333667;
    avirepair::MediaType video{RecordingInfo::Video, "{59565955-0000-0010-8000-00AA00389B71}",
                               RecordingInfo::VideoInfo, std::vector<uint8_t>(88, 0)};
    uint8_t* f = video.format.data();
    avirepair::Put64(f + 40, 333667);
    avirepair::Put32(f + 48, 40);
    avirepair::Put32(f + 52, uint32_t(o.width));
    avirepair::Put32(f + 56, uint32_t(o.height));
    avirepair::Put16(f + 60, 1);
    avirepair::Put16(f + 62, 16);
    avirepair::Put32(f + 64, o.keyEvery ? Fourcc("MJPG") : Fourcc("UYVY"));
    avirepair::Put32(f + 68, uint32_t(o.width * o.height * 2));
    info.streams.push_back(video);
    if (o.audio) {
        info.sampleRate = 8000;
        avirepair::MediaType audio{RecordingInfo::Audio, "{00000001-0000-0010-8000-00AA00389B71}",
                                   RecordingInfo::WaveFormatEx, std::vector<uint8_t>(18, 0)};
        uint8_t* w = audio.format.data();
        avirepair::Put16(w, 1);
        avirepair::Put16(w + 2, 1);
        avirepair::Put32(w + 4, 8000);
        avirepair::Put32(w + 8, 16000);
        avirepair::Put16(w + 12, 2);
        avirepair::Put16(w + 14, 16);
        info.streams.push_back(audio);
    }
    return info;
}

// What an independent reader finds in a file through its sizes and indexes.
struct IndexedFile {
    bool partsCoverFile = false;  // RIFF parts one after another up to the end
    int parts = 0;
    uint32_t avihFrames = 0, dmlhFrames = 0, videoLength = 0, audioLength = 0;
    std::vector<uint32_t> superFrames;   // video frame numbers in super-index order
    std::vector<bool> superKeys;         // and whether the index calls each a key frame
    std::vector<uint32_t> legacyFrames;  // and in idx1 order
    uint64_t superAudioBytes = 0;
    std::string fault;  // first index entry that names no matching chunk
};

inline IndexedFile ReadIndexes(const std::vector<uint8_t>& b)
{
    using avirepair::Get16;
    using avirepair::Get32;
    using avirepair::Get64;
    IndexedFile r;
    auto at = [&](uint64_t pos, size_t n) { return pos + n <= b.size(); };
    auto chunkMatches = [&](uint64_t pos, uint32_t id, uint32_t size) {
        return at(pos, 8 + size) && Get32(&b[pos]) == id && Get32(&b[pos + 4]) == size;
    };
    uint64_t pos = 0;
    while (at(pos, 12) && Get32(&b[pos]) == Fourcc("RIFF")) {
        ++r.parts;
        pos = avirepair::PadToWord(pos + 8 + Get32(&b[pos + 4]));
    }
    r.partsCoverFile = r.parts > 0 && (pos == b.size() || pos == b.size() + 1);
    if (!at(0, 24)) return r;
    // The header list's chunks, found by their codes.
    const uint32_t hdrlSize = Get32(&b[16]);
    std::vector<uint64_t> strh, indx;
    uint64_t movi = 0;
    for (uint64_t p = 24; p + 8 <= 20 + uint64_t(hdrlSize) && at(p, 8);) {
        const uint32_t id = Get32(&b[p]), size = Get32(&b[p + 4]);
        if (id == Fourcc("LIST")) {
            p += 12;
            continue;
        }
        if (id == Fourcc("avih")) r.avihFrames = Get32(&b[p + 24]);
        if (id == Fourcc("dmlh")) r.dmlhFrames = Get32(&b[p + 8]);
        if (id == Fourcc("strh")) strh.push_back(p + 8);
        if (id == Fourcc("indx")) indx.push_back(p + 8);
        p = avirepair::PadToWord(p + 8 + size);
    }
    for (uint64_t p = 20 + uint64_t(hdrlSize); at(p, 12); p = avirepair::PadToWord(p + 8 + Get32(&b[p + 4])))
        if (Get32(&b[p]) == Fourcc("LIST") && Get32(&b[p + 8]) == Fourcc("movi")) {
            movi = p;
            break;
        }
    if (strh.size() > 0) r.videoLength = Get32(&b[strh[0] + 32]);
    if (strh.size() > 1) r.audioLength = Get32(&b[strh[1] + 32]);

    for (size_t s = 0; s < indx.size(); ++s) {
        const uint64_t x = indx[s];
        for (uint32_t e = 0; e < Get32(&b[x + 4]); ++e) {
            const uint64_t ix = Get64(&b[x + 24 + 16 * e]);
            if (!at(ix, 32)) {
                r.fault = "super index entry outside the file";
                return r;
            }
            const uint64_t base = Get64(&b[ix + 20]);
            const uint32_t id = Get32(&b[ix + 16]);
            if (Get16(&b[ix + 8]) != 2 || b[ix + 11] != 1) {
                r.fault = "not a standard index";
                return r;
            }
            for (uint32_t k = 0; k < Get32(&b[ix + 12]); ++k) {
                const uint64_t data = base + Get32(&b[ix + 32 + 8 * k]);
                const uint32_t field = Get32(&b[ix + 36 + 8 * k]), size = field & 0x7FFFFFFF;
                if (!chunkMatches(data - 8, id, size)) {
                    r.fault = "standard index entry";
                    return r;
                }
                if (s == 0) r.superFrames.push_back(Get32(&b[data]));
                if (s == 0)
                    r.superKeys.push_back(!(field & 0x80000000u));
                else
                    r.superAudioBytes += size;
            }
        }
    }
    // The legacy index: the chunk behind the first movie list.
    if (movi) {
        const uint64_t p = avirepair::PadToWord(movi + 8 + Get32(&b[movi + 4]));
        if (at(p, 8) && Get32(&b[p]) == Fourcc("idx1"))
            for (uint64_t e = p + 8; e + 16 <= p + 8 + Get32(&b[p + 4]); e += 16) {
                const uint64_t chunk = movi + 8 + Get32(&b[e + 8]);
                if (!chunkMatches(chunk, Get32(&b[e]), Get32(&b[e + 12]))) {
                    r.fault = "idx1 entry";
                    return r;
                }
                if (Get32(&b[e]) == Fourcc("00db") || Get32(&b[e]) == Fourcc("00dc"))
                    r.legacyFrames.push_back(Get32(&b[chunk + 8]));
            }
    }
    return r;
}

}  // namespace avitest
