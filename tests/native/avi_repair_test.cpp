// Repair of unfinished AVI files, on crafted files in memory: recordings cut off
// at every kind of place, files that must stay as they are, and repairs that are
// themselves cut off.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include "AviFixtures.h"
#include "AviRepair.h"

using avirepair::AviRepair;
using namespace avitest;

namespace {

struct CutCase {
    const char* label;
    CraftOptions options;
    std::function<uint64_t(const CraftedAvi&)> cut;  // length of the file the crash left
    uint32_t zerosBehind = 0;                        // zeros the file system added behind the data
};

CraftOptions Parts(bool closeAtSwitch = true)
{
    CraftOptions o;
    o.frames = 40;
    o.partLimit = 1500;
    o.closeAtSwitch = closeAtSwitch;
    return o;
}

CraftOptions Compressed()
{
    CraftOptions o = Parts();
    o.keyEvery = 4;
    return o;
}

// Key frames as the repaired index should call them: as the multiplexer's
// index of a closed part did, and every frame of the open part.
std::vector<bool> KeysBefore(const CraftedAvi& a, uint64_t length)
{
    uint64_t open = 0;
    for (uint64_t p : a.partPos) open = p < length ? p : open;
    std::vector<bool> keys;
    for (const CraftedChunk& c : a.chunks)
        if (c.stream == 0 && c.pos + 8 + c.size <= length) keys.push_back(c.pos < open ? c.key : true);
    return keys;
}

CraftOptions VideoOnly()
{
    CraftOptions o;
    o.audio = false;
    return o;
}

uint64_t InChunk(const CraftedAvi& a, size_t i, uint64_t into)
{
    return a.chunks[i].pos + into;
}
uint64_t ChunkEnd(const CraftedAvi& a, size_t i)
{
    return a.chunks[i].pos + 8 + a.chunks[i].size;
}

const CutCase CutCases[] = {
    {"one part, cut inside a frame", {}, [](const CraftedAvi& a) { return InChunk(a, 20, 8 + 50); }},
    {"one part, cut inside a chunk header", {}, [](const CraftedAvi& a) { return InChunk(a, 20, 5); }},
    {"one part, cut inside an audio chunk", {}, [](const CraftedAvi& a) { return InChunk(a, 26, 300); }},
    {"one part, cut between chunks", {}, [](const CraftedAvi& a) { return ChunkEnd(a, 20); }},
    {"one part, video only", VideoOnly(), [](const CraftedAvi& a) { return InChunk(a, 17, 70); }},
    {"one part, zeros behind the last chunk", {}, [](const CraftedAvi& a) { return ChunkEnd(a, 21); }, 4096},
    {"one part, nothing but the movie list", {}, [](const CraftedAvi& a) { return a.chunks[0].pos; }},
    {"parts closed at each switch, cut in a frame of the last", Parts(),
     [](const CraftedAvi& a) { return InChunk(a, a.chunks.size() - 3, 40); }},
    {"parts left open at each switch, cut in a frame of the last", Parts(false),
     [](const CraftedAvi& a) { return InChunk(a, a.chunks.size() - 3, 40); }},
    {"torn header of a new part", Parts(), [](const CraftedAvi& a) { return a.partPos[2] + 14; }},
    {"new part without a complete chunk", Parts(),
     [](const CraftedAvi& a) { return a.partPos[2] + 24 + 30; }},
    {"cut inside the first part's legacy index", Parts(),
     [](const CraftedAvi& a) { return a.partPos[1] - 20; }},
    {"compressed video with delta frames, cut in the last part", Compressed(),
     [](const CraftedAvi& a) { return InChunk(a, a.chunks.size() - 3, 40); }},
};

uint64_t AudioBytesBefore(const CraftedAvi& a, uint64_t length)
{
    uint64_t n = 0;
    for (const CraftedChunk& c : a.chunks) n += c.stream == 1 && c.pos + 8 + c.size <= length ? c.size : 0;
    return n;
}

std::vector<uint32_t> Numbers(int n)
{
    std::vector<uint32_t> v(n);
    for (int i = 0; i < n; ++i) v[i] = uint32_t(i);
    return v;
}

// Runs a program and returns what it printed.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

struct TempAvi {
    explicit TempAvi(const std::vector<uint8_t>& bytes)
    {
        char dir[] = "/tmp/avirepair.XXXXXX";
        folder = mkdtemp(dir);
        path = folder + "/Cap20260102030405.avi";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ~TempAvi() { std::filesystem::remove_all(folder); }
    std::string folder, path;
};

}  // namespace

TEST(AviRepair, RebuildsSizesCountsAndIndexesOfCutRecordings)
{
    for (const CutCase& c : CutCases) {
        SCOPED_TRACE(c.label);
        const CraftedAvi crafted(c.options);
        const uint64_t cut = c.cut(crafted);
        ASSERT_LT(cut, crafted.bytes.size());
        MemoryFile file(std::vector<uint8_t>(crafted.bytes.begin(), crafted.bytes.begin() + cut));
        file.data.resize(file.data.size() + c.zerosBehind, 0);
        const int frames = crafted.FramesBefore(cut);

        MemoryFile keep;
        EXPECT_EQ(AviRepair::Inspect(file, nullptr), AviRepair::State::Unfinished);
        const AviRepair::Report report = AviRepair::Repair(file, keep);
        ASSERT_EQ(report.outcome, AviRepair::Outcome::Repaired);
        EXPECT_EQ(report.frames, uint64_t(frames));

        const IndexedFile read = ReadIndexes(file.data);
        EXPECT_TRUE(read.partsCoverFile);
        EXPECT_EQ(read.fault, "");
        EXPECT_EQ(read.superFrames, Numbers(frames));
        EXPECT_EQ(read.superKeys, KeysBefore(crafted, cut));
        EXPECT_EQ(read.videoLength, uint32_t(frames));
        EXPECT_EQ(read.dmlhFrames, uint32_t(frames));
        if (c.options.audio) {
            EXPECT_EQ(read.superAudioBytes, AudioBytesBefore(crafted, cut));
            EXPECT_EQ(read.audioLength, AudioBytesBefore(crafted, cut) / 2);
        }
        const bool onePart = crafted.partPos.size() == 1 || cut <= crafted.partPos[1];
        if (onePart) {
            EXPECT_EQ(read.parts, 1);
            EXPECT_EQ(read.legacyFrames, Numbers(frames));
            EXPECT_EQ(read.avihFrames, uint32_t(frames));
        } else {
            EXPECT_EQ(read.avihFrames, uint32_t(crafted.FramesBefore(crafted.partPos[1])));
        }
        // Every complete chunk is still where it was, byte for byte.
        for (const CraftedChunk& chunk : crafted.chunks)
            if (chunk.pos + 8 + chunk.size <= cut)
                ASSERT_TRUE(std::equal(crafted.bytes.begin() + chunk.pos,
                                       crafted.bytes.begin() + chunk.pos + 8 + chunk.size,
                                       file.data.begin() + chunk.pos));

        // A repaired file is a finished one: the next start leaves it alone.
        const std::vector<uint8_t> repaired = file.data;
        EXPECT_EQ(keep.Size(), 0u);
        EXPECT_EQ(AviRepair::Inspect(file, &keep), AviRepair::State::Finished);
        EXPECT_EQ(AviRepair::Repair(file, keep).outcome, AviRepair::Outcome::NotNeeded);
        EXPECT_EQ(file.data, repaired);
    }
}

TEST(AviRepair, LeavesEveryOtherFileAsItIs)
{
    CraftOptions finishedParts = Parts();
    finishedParts.finish = true;
    CraftOptions finished;
    finished.finish = true;
    CraftOptions smallIndex = Parts();
    smallIndex.indexCapacity = 2;
    const CraftedAvi open({}), parts(Parts()), tooManyParts(smallIndex);
    std::vector<uint8_t> garbled(open.bytes.begin(), open.bytes.begin() + InChunk(open, 25, 20));
    std::memcpy(&garbled[open.chunks[12].pos], "\x7f\x45LF", 4);
    const std::vector<uint8_t> riffWave = {'R', 'I', 'F', 'F', 40,  0,   0,   0,
                                           'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    const std::string text = "not a recording\r\n";

    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        AviRepair::State state;
        AviRepair::Outcome outcome;
    } cases[] = {
        {"empty file", {}, AviRepair::State::NotAvi, AviRepair::Outcome::NotNeeded},
        {"text", {text.begin(), text.end()}, AviRepair::State::NotAvi, AviRepair::Outcome::NotNeeded},
        {"RIFF WAVE", riffWave, AviRepair::State::NotAvi, AviRepair::Outcome::NotNeeded},
        {"finished, one part", CraftedAvi(finished).bytes, AviRepair::State::Finished,
         AviRepair::Outcome::NotNeeded},
        {"finished, three parts", CraftedAvi(finishedParts).bytes, AviRepair::State::Finished,
         AviRepair::Outcome::NotNeeded},
        {"cut inside the header list",
         {open.bytes.begin(), open.bytes.begin() + 200},
         AviRepair::State::NoHeader,
         AviRepair::Outcome::NotNeeded},
        {"bytes that are no chunk in the middle", garbled, AviRepair::State::Unfinished,
         AviRepair::Outcome::Unrepairable},
        {"more parts than super index entries", tooManyParts.bytes, AviRepair::State::Unfinished,
         AviRepair::Outcome::Unrepairable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFile file(c.bytes), keep;
        EXPECT_EQ(AviRepair::Inspect(file, &keep), c.state);
        EXPECT_EQ(AviRepair::Repair(file, keep).outcome, c.outcome);
        EXPECT_EQ(file.data, c.bytes);
        EXPECT_EQ(keep.Size(), 0u);
    }
    (void)parts;
}

// A repair killed after any of its changes, or in the middle of one, and the
// repair of the next start killed again: the start after that one finishes the
// file exactly as an uninterrupted repair does, and no state in between reads
// as finished.
TEST(AviRepair, InterruptedRepairIsCompletedByTheNextOne)
{
    for (const CraftOptions& options : {CraftOptions{}, Parts()}) {
        const CraftedAvi crafted(options);
        const std::vector<uint8_t> cutFile(crafted.bytes.begin(), crafted.bytes.end() - 700);
        MemoryFile reference(cutFile), referenceKeep;
        const uint64_t frames = AviRepair::Repair(reference, referenceKeep).frames;
        ASSERT_GT(frames, 0u);

        // Repairs until the crash; true when the repair got through.
        auto repairKilledAfter = [](MemoryFile& file, MemoryFile& keep, int changes, Tear tear) {
            Crash crash{changes, tear};
            CrashingFile crashingFile(file, crash), crashingKeep(keep, crash);
            return AviRepair::Repair(crashingFile, crashingKeep).outcome == AviRepair::Outcome::Repaired;
        };
        int interruptions = 0;
        for (int first = 0;; ++first) {
            MemoryFile probe(cutFile), probeKeep;
            if (repairKilledAfter(probe, probeKeep, first, Tear::None)) break;
            ++interruptions;
            for (int second = 0; second <= first + 4; ++second)
                for (Tear tear : {Tear::None, Tear::Half, Tear::Blocks}) {
                    SCOPED_TRACE("killed after " + std::to_string(first) + " and " + std::to_string(second) +
                                 " changes, tear " + std::to_string(int(tear)));
                    MemoryFile file(cutFile), keep;
                    repairKilledAfter(file, keep, first, tear);
                    ASSERT_EQ(AviRepair::Inspect(file, &keep), AviRepair::State::Unfinished);
                    // Even with the kept bytes lost, a half-done file never reads as finished.
                    if (file.data != reference.data)
                        ASSERT_NE(AviRepair::Inspect(file, nullptr), AviRepair::State::Finished);
                    if (!repairKilledAfter(file, keep, second, tear))
                        ASSERT_EQ(AviRepair::Inspect(file, &keep), AviRepair::State::Unfinished);
                    const AviRepair::Report report = AviRepair::Repair(file, keep);
                    if (report.outcome != AviRepair::Outcome::NotNeeded) {
                        ASSERT_EQ(report.outcome, AviRepair::Outcome::Repaired);
                        EXPECT_EQ(report.frames, frames);
                    }
                    ASSERT_EQ(file.data, reference.data);
                    ASSERT_EQ(keep.Size(), 0u);
                }
        }
        EXPECT_GE(interruptions, 4);
    }
}

TEST(AviRepair, ReadsChunkHeadersNotPayloads)
{
    CraftOptions big;
    big.width = 640;
    big.height = 480;
    big.frames = 40;
    big.partLimit = 8u << 20;
    const CraftedAvi crafted(big);
    MemoryFile file(std::vector<uint8_t>(crafted.bytes.begin(), crafted.bytes.end() - 1000)), keep;
    ASSERT_EQ(AviRepair::Repair(file, keep).outcome, AviRepair::Outcome::Repaired);
    // A chunk's header and its entry in the multiplexer's index, and the kept
    // blocks of the header and of each part.
    EXPECT_LT(file.bytesRead, 24 * crafted.chunks.size() + 8192 * (crafted.partPos.size() + 2))
        << "of a file of " << crafted.bytes.size() << " bytes";
}

// The walk tells how far it has got as it goes, in a thousandth of the file at
// least per call, and ends at the whole file; the repaired file is the same as
// without a progress.
TEST(AviRepair, TellsItsProgressThroughTheFile)
{
    struct Calls : AviRepair::Progress {
        void Advanced(uint64_t done, uint64_t total) override { seen.push_back({done, total}); }
        std::vector<std::pair<uint64_t, uint64_t>> seen;
    };
    for (const CraftOptions& options : {CraftOptions{}, Parts(false)}) {
        const CraftedAvi crafted(options);
        const std::vector<uint8_t> cutFile(crafted.bytes.begin(), crafted.bytes.end() - 300);
        MemoryFile file(cutFile), keep, plain(cutFile), plainKeep;
        Calls calls;
        ASSERT_EQ(AviRepair::Repair(file, keep, &calls).outcome, AviRepair::Outcome::Repaired);
        ASSERT_EQ(AviRepair::Repair(plain, plainKeep).outcome, AviRepair::Outcome::Repaired);
        EXPECT_EQ(file.data, plain.data);

        ASSERT_GE(calls.seen.size(), crafted.chunks.size() / 2) << "one call per chunk or so";
        EXPECT_LE(calls.seen.size(), 1001u);
        for (size_t i = 0; i < calls.seen.size(); ++i) {
            EXPECT_EQ(calls.seen[i].second, cutFile.size());
            if (i && i + 1 < calls.seen.size())
                EXPECT_GE(calls.seen[i].first - calls.seen[i - 1].first, cutFile.size() / 1000 + 1);
        }
        EXPECT_EQ(calls.seen.back().first, cutFile.size());
        EXPECT_LT(calls.seen[calls.seen.size() / 2].first, cutFile.size() * 3 / 4) << "not all at the end";
    }
}

// An independent reader, ffmpeg, finds every frame through the rebuilt header
// and indexes, and the last one is the last complete frame before the cut.
TEST(AviRepair, FfprobeReadsTheRepairedFile)
{
    for (const CraftOptions& options : {CraftOptions{}, Parts(false)}) {
        const CraftedAvi crafted(options);
        const uint64_t cut = InChunk(crafted, crafted.chunks.size() - 4, 30);
        MemoryFile file(std::vector<uint8_t>(crafted.bytes.begin(), crafted.bytes.begin() + cut)), keep;
        ASSERT_EQ(AviRepair::Repair(file, keep).outcome, AviRepair::Outcome::Repaired);
        const int frames = crafted.FramesBefore(cut);
        TempAvi avi(file.data);

        EXPECT_EQ(Output("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                         "stream=nb_frames,nb_read_frames -of csv=p=0 " +
                         avi.path),
                  std::to_string(frames) + "," + std::to_string(frames) + "\n");
        const std::string raw = Output("ffmpeg -v error -i " + avi.path + " -map 0:v:0 -f rawvideo -");
        ASSERT_EQ(raw.size(), size_t(frames) * crafted.FrameBytes());
        const uint8_t* last =
            reinterpret_cast<const uint8_t*>(raw.data()) + raw.size() - crafted.FrameBytes();
        EXPECT_EQ(avirepair::Get32(last), uint32_t(frames - 1));
    }
}

// A repair cut off after it kept the bytes, then the recording changed before
// the next start: the kept bytes never go over it, and they stay.
TEST(AviRepair, KeptBytesAreNeverRestoredOverAFileThatChanged)
{
    // Frames of 8 KiB: blocks in the middle that no repair writes.
    CraftOptions options;
    options.width = 256;
    options.height = 16;
    const CraftedAvi crafted(options);
    const std::vector<uint8_t> cutFile(crafted.bytes.begin(), crafted.bytes.end() - 700);
    struct Change {
        const char* what;
        void (*apply)(std::vector<uint8_t>&);
    } changes[] = {
        {"its first 32 KiB rewritten",
         [](std::vector<uint8_t>& f) {
             for (size_t i = 0; i < f.size() && i < 32768; ++i) f[i] ^= 0x5A;
         }},
        {"cut shorter", [](std::vector<uint8_t>& f) { f.resize(f.size() / 2); }},
        {"grown", [](std::vector<uint8_t>& f) { f.resize(f.size() + 64 * 4096, 7); }},
        {"nothing", [](std::vector<uint8_t>&) {}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Killed at the first moment that leaves kept bytes.
        MemoryFile file, keep;
        for (int changes = 0; changes < 20 && keep.Size() == 0; ++changes) {
            file = MemoryFile(cutFile);
            keep = MemoryFile();
            Crash crash{changes, Tear::None};
            CrashingFile crashingFile(file, crash), crashingKeep(keep, crash);
            ASSERT_NE(AviRepair::Repair(crashingFile, crashingKeep).outcome, AviRepair::Outcome::Repaired);
        }
        ASSERT_GT(keep.Size(), 0u);
        change.apply(file.data);
        const std::vector<uint8_t> changed = file.data, kept = keep.data;
        const AviRepair::Report report = AviRepair::Repair(file, keep);
        if (std::string(change.what) == "nothing") {
            EXPECT_EQ(report.outcome, AviRepair::Outcome::Repaired);
            EXPECT_EQ(keep.Size(), 0u);
            continue;
        }
        EXPECT_EQ(report.outcome, AviRepair::Outcome::Failed);
        EXPECT_EQ(file.data, changed) << "kept bytes written over another file";
        EXPECT_EQ(keep.data, kept) << "the kept bytes went";
    }
}
