// Recordings whose header a crash left zero or unwritten, repaired from the
// description the program keeps beside them, and holes of zeros in the movie
// data: what lies before and behind a hole is kept.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include "AviFixtures.h"
#include "AviRepair.h"

using avirepair::AviRepair;
using avirepair::RecordingInfo;
using namespace avitest;

namespace {

CraftOptions Parts()
{
    CraftOptions o;
    o.frames = 40;
    o.partLimit = 1500;
    return o;
}

std::vector<uint8_t> Cut(const CraftedAvi& a, uint64_t length)
{
    return std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + length);
}

uint64_t MoviPos(const CraftedAvi& a)
{
    return a.chunks[0].pos - 12;
}

void Zero(std::vector<uint8_t>& b, uint64_t from, uint64_t to)
{
    std::fill(b.begin() + from, b.begin() + to, uint8_t(0));
}

// The frame numbers of the video chunks an index lists, as the crafted file has them.
std::vector<uint32_t> FramesOf(const CraftedAvi& a, uint64_t length, std::function<bool(size_t)> kept)
{
    std::vector<uint32_t> frames;
    for (size_t i = 0; i < a.chunks.size(); ++i)
        if (a.chunks[i].stream == 0 && a.chunks[i].pos + 8 + a.chunks[i].size <= length && kept(i))
            frames.push_back(avirepair::Get32(&a.bytes[a.chunks[i].pos + 8]));
    return frames;
}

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

}  // namespace

TEST(RecordingInfo, ReadsBackWhatItWroteAndNothingIncomplete)
{
    const RecordingInfo written = DescribeCrafted({});
    RecordingInfo read;
    ASSERT_TRUE(read.Parse(written.Text()));
    ASSERT_EQ(read.streams.size(), 2u);
    EXPECT_EQ(read.frameTime, 333667);
    EXPECT_EQ(read.sampleRate, 8000u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.streams[i].major, written.streams[i].major);
        EXPECT_EQ(read.streams[i].subtype, written.streams[i].subtype);
        EXPECT_EQ(read.streams[i].formatType, written.streams[i].formatType);
        EXPECT_EQ(read.streams[i].format, written.streams[i].format);
    }
    // GUIDs in lower case, as another writer may spell them, are the same GUIDs.
    std::string lower = written.Text();
    const size_t at = lower.find(RecordingInfo::VideoInfo);
    for (size_t i = at; i < at + 38; ++i) lower[i] = char(std::tolower(lower[i]));
    ASSERT_TRUE(read.Parse(lower));
    EXPECT_EQ(read.streams[0].formatType, RecordingInfo::VideoInfo);

    const std::string text = written.Text();
    const struct {
        const char* label;
        std::string text;
    } broken[] = {
        {"cut off before its last line", text.substr(0, text.size() - 8)},
        {"cut off inside a format block", text.substr(0, text.find("stream1.format=") + 20)},
        {"odd hex", std::string(text).replace(text.find("stream0.format=") + 15, 1, "")},
        {"no hex", std::string(text).replace(text.find("stream0.format=") + 15, 2, "zz")},
        {"a broken GUID", std::string(text).replace(text.find("stream1.major=") + 15, 1, "-")},
        {"no streams", std::string(text).replace(text.find("streams=2"), 9, "streams=0")},
        {"more streams than described", std::string(text).replace(text.find("streams=2"), 9, "streams=3")},
        {"another program's file", "[Menu]\r\nRecPath=C:\\\r\n"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.label);
        RecordingInfo info;
        EXPECT_FALSE(info.Parse(b.text));
    }
}

// Headers a crash leaves: zero (with or without the movie list's head), a
// placeholder of JUNK, a header list that was never filled in; in one part
// and in several. Each is rebuilt from the description, and the chunks stay.
TEST(AviRepair, RebuildsAHeaderThatIsZeroOrAPlaceholderFromTheDescription)
{
    const struct {
        const char* label;
        CraftOptions options;
        std::function<void(const CraftedAvi&, std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"all zeros up to the movie list",
         {},
         [](const CraftedAvi& a, std::vector<uint8_t>& b) { Zero(b, 0, MoviPos(a)); }},
        {"all zeros up to the first chunk",
         {},
         [](const CraftedAvi& a, std::vector<uint8_t>& b) { Zero(b, 0, a.chunks[0].pos); }},
        {"a placeholder of JUNK before the movie list",
         {},
         [](const CraftedAvi& a, std::vector<uint8_t>& b) {
             Zero(b, 0, MoviPos(a));
             std::memcpy(&b[0], "RIFF\0\0\0\0AVI JUNK", 16);
             avirepair::Put32(&b[16], uint32_t(MoviPos(a) - 20));
         }},
        {"a header list never filled in",
         {},
         [](const CraftedAvi& a, std::vector<uint8_t>& b) { Zero(b, 24, MoviPos(a)); }},
        {"all zeros, three parts", Parts(),
         [](const CraftedAvi& a, std::vector<uint8_t>& b) { Zero(b, 0, a.chunks[0].pos); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CraftedAvi crafted(c.options);
        const uint64_t cut = crafted.chunks[crafted.chunks.size() - 3].pos + 40;
        MemoryFile file(Cut(crafted, cut)), keep;
        c.spoil(crafted, file.data);
        const RecordingInfo info = DescribeCrafted(c.options);
        const int frames = crafted.FramesBefore(cut);

        EXPECT_NE(AviRepair::Inspect(file, nullptr), AviRepair::State::Unfinished);
        EXPECT_EQ(AviRepair::Repair(file, keep).outcome, AviRepair::Outcome::NotNeeded);
        EXPECT_EQ(AviRepair::Inspect(file, nullptr, &info), AviRepair::State::Unfinished);
        const AviRepair::Report report = AviRepair::Repair(file, keep, nullptr, &info);
        ASSERT_EQ(report.outcome, AviRepair::Outcome::Repaired);
        EXPECT_EQ(report.frames, uint64_t(frames));

        const IndexedFile read = ReadIndexes(file.data);
        EXPECT_TRUE(read.partsCoverFile);
        EXPECT_EQ(read.fault, "");
        EXPECT_EQ(read.superFrames, FramesOf(crafted, cut, [](size_t) { return true; }));
        EXPECT_EQ(read.videoLength, uint32_t(frames));
        EXPECT_EQ(read.dmlhFrames, uint32_t(frames));
        for (const CraftedChunk& chunk : crafted.chunks)
            if (chunk.pos + 8 + chunk.size <= cut)
                ASSERT_TRUE(std::equal(crafted.bytes.begin() + chunk.pos,
                                       crafted.bytes.begin() + chunk.pos + 8 + chunk.size,
                                       file.data.begin() + chunk.pos));
        EXPECT_EQ(keep.Size(), 0u);
        EXPECT_EQ(AviRepair::Inspect(file, nullptr, &info), AviRepair::State::Finished);
    }
}

// A description of streams that no AVI header can hold, or a file with no
// movie data, is not rebuilt, and the file stays as it is.
TEST(AviRepair, RebuildsNothingItCannotDescribe)
{
    const CraftedAvi crafted({});
    std::vector<uint8_t> zeroHeader = Cut(crafted, crafted.chunks[20].pos + 30);
    Zero(zeroHeader, 0, crafted.chunks[0].pos);
    RecordingInfo other = DescribeCrafted({});
    other.streams[1].major = "{73747874-0000-0010-8000-00AA00389B71}";  // text
    RecordingInfo shortFormat = DescribeCrafted({});
    shortFormat.streams[0].format.resize(60);
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        RecordingInfo info;
        AviRepair::Outcome outcome;
    } cases[] = {
        {"a stream of another kind", zeroHeader, other, AviRepair::Outcome::Unrepairable},
        {"a format block too short", zeroHeader, shortFormat, AviRepair::Outcome::Unrepairable},
        {"nothing but zeros", std::vector<uint8_t>(100000, 0), DescribeCrafted({}),
         AviRepair::Outcome::NotNeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryFile file(c.bytes), keep;
        EXPECT_NE(AviRepair::Inspect(file, nullptr, &c.info), AviRepair::State::Unfinished);
        EXPECT_EQ(AviRepair::Repair(file, keep, nullptr, &c.info).outcome, c.outcome);
        EXPECT_EQ(file.data, c.bytes);
    }
}

// Blocks a crash left unwritten in the middle of the movie data: the chunks
// before and behind the hole stay in the index, the hole becomes JUNK; a hole
// with nothing but bytes that are no chunk behind it ends the file there.
TEST(AviRepair, KeepsWhatLiesBeforeAndBehindAHoleOfZeros)
{
    const CraftedAvi crafted(Parts());
    const size_t from = 11, to = 20;  // the chunks the hole swallows
    const uint64_t cut = crafted.chunks[crafted.chunks.size() - 3].pos + 40;
    MemoryFile file(Cut(crafted, cut)), keep;
    Zero(file.data, crafted.chunks[from].pos, crafted.chunks[to].pos);
    ASSERT_EQ(AviRepair::Repair(file, keep).outcome, AviRepair::Outcome::Repaired);
    IndexedFile read = ReadIndexes(file.data);
    EXPECT_TRUE(read.partsCoverFile);
    EXPECT_EQ(read.fault, "");
    EXPECT_EQ(read.superFrames, FramesOf(crafted, cut, [&](size_t i) { return i < from || i >= to; }));
    EXPECT_EQ(avirepair::Get32(&file.data[crafted.chunks[from].pos]), Fourcc("JUNK"));
    for (size_t i = to;
         i < crafted.chunks.size() && crafted.chunks[i].pos + 8 + crafted.chunks[i].size <= cut; ++i)
        ASSERT_TRUE(std::equal(crafted.bytes.begin() + crafted.chunks[i].pos,
                               crafted.bytes.begin() + crafted.chunks[i].pos + 8 + crafted.chunks[i].size,
                               file.data.begin() + crafted.chunks[i].pos));

    // Behind the hole only bytes that are no chunk.
    const CraftedAvi single({});
    MemoryFile tail(Cut(single, single.chunks[30].pos)), tailKeep;
    Zero(tail.data, single.chunks[20].pos, single.chunks[25].pos);
    for (size_t i = single.chunks[25].pos; i < tail.data.size(); ++i) tail.data[i] = uint8_t(0x80 | i);
    ASSERT_EQ(AviRepair::Repair(tail, tailKeep).outcome, AviRepair::Outcome::Repaired);
    read = ReadIndexes(tail.data);
    EXPECT_TRUE(read.partsCoverFile);
    EXPECT_EQ(read.superFrames, FramesOf(single, single.chunks[20].pos, [](size_t) { return true; }));
}

// ffprobe reads a rebuilt file, zero or with a placeholder header before,
// with the streams the description gave.
TEST(AviRepair, FfprobeReadsTheStreamsOfARebuiltHeader)
{
    const CraftedAvi crafted({});
    const uint64_t cut = crafted.chunks[crafted.chunks.size() - 4].pos + 30;
    for (const bool placeholder : {false, true}) {
        SCOPED_TRACE(placeholder ? "placeholder" : "zeros");
        MemoryFile file(Cut(crafted, cut)), keep;
        Zero(file.data, 0, crafted.chunks[0].pos);
        if (placeholder) {
            std::memcpy(&file.data[0], "RIFF\0\0\0\0AVI JUNK", 16);
            avirepair::Put32(&file.data[16], uint32_t(MoviPos(crafted) - 20));
            std::memcpy(&file.data[MoviPos(crafted)], "LIST\0\0\0\0movi", 12);
        }
        const RecordingInfo info = DescribeCrafted({});
        ASSERT_EQ(AviRepair::Repair(file, keep, nullptr, &info).outcome, AviRepair::Outcome::Repaired);
        char dir[] = "/tmp/avirebuild.XXXXXX";
        const std::string folder = mkdtemp(dir), path = folder + "/Cap20260102030405.avi";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data.data()), file.data.size());
        const std::string probe = Output(
            "ffprobe -v error -count_frames -show_entries "
            "stream=codec_type,codec_tag_string,codec_name,width,height,r_frame_"
            "rate,sample_rate,channels,nb_read_frames -of compact=p=0 " +
            path);
        std::filesystem::remove_all(folder);
        EXPECT_NE(probe.find("codec_type=video|codec_tag_string=UYVY|width=16|height=4"), std::string::npos)
            << probe;
        EXPECT_NE(probe.find("r_frame_rate=30000/1001"), std::string::npos) << probe;
        EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(crafted.FramesBefore(cut))),
                  std::string::npos)
            << probe;
        EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
        EXPECT_NE(probe.find("sample_rate=8000|channels=1"), std::string::npos) << probe;
    }
}
