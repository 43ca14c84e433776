// Repair of the files the stand-in multiplexer's own layout code writes: a
// recording of compressed video with delta frames and PCM sound over several
// parts, cut off after each of the multiplexer's writes (the write it is cut in
// landing whole, in half or not at all), as a crash at any moment leaves it.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "AviFixtures.h"
#include "AviRepair.h"
#include "CAviFile.h"

using avirepair::AviRepair;
using namespace avitest;

namespace {

// Keeps every write in order, so any prefix of them can be played back.
class WriteLog : public ByteSink {
public:
    struct Write {
        uint64_t pos;
        std::vector<uint8_t> bytes;
    };
    bool WriteAt(uint64_t offset, const void* data, size_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        writes.push_back({offset, std::vector<uint8_t>(p, p + size)});
        return true;
    }
    bool Flush() override { return true; }

    // The file after the first count writes, and half of the next one.
    std::vector<uint8_t> After(size_t count, bool half) const
    {
        std::vector<uint8_t> file;
        for (size_t i = 0; i < count + (half ? 1 : 0) && i < writes.size(); ++i) {
            const size_t n = i < count ? writes[i].bytes.size() : writes[i].bytes.size() / 2;
            if (file.size() < writes[i].pos + n) file.resize(writes[i].pos + n);
            std::memcpy(file.data() + writes[i].pos, writes[i].bytes.data(), n);
        }
        return file;
    }
    std::vector<Write> writes;
};

AviStreamDesc Mjpg()
{
    AviStreamDesc d;
    d.handler = Fourcc("MJPG");
    d.scale = 1001;
    d.rate = 30000;
    d.width = 64;
    d.height = 32;
    d.format.assign(40, 0);
    avirepair::Put32(d.format.data(), 40);
    avirepair::Put32(d.format.data() + 4, 64);
    avirepair::Put32(d.format.data() + 8, 32);
    d.format[12] = 1;
    d.format[14] = 24;
    avirepair::Put32(d.format.data() + 16, Fourcc("MJPG"));
    return d;
}

AviStreamDesc Pcm()
{
    AviStreamDesc d;
    d.video = false;
    d.scale = 4;
    d.rate = 192000;
    d.sampleSize = 4;
    d.format = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0, 0, 0};
    return d;
}

struct MuxFrame {
    size_t write;
    bool key;
};  // the write of a video chunk's data

}  // namespace

TEST(AviRepairOfMuxFiles, EveryMomentOfAGrowingFileIsRepairedWithItsFramesInOrder)
{
    WriteLog log;
    CAviFile mux(log, 6000, 16);
    ASSERT_EQ(mux.AddStream(Mjpg()), 0);
    ASSERT_EQ(mux.AddStream(Pcm()), 1);
    ASSERT_TRUE(mux.Begin());
    std::vector<MuxFrame> frames;
    std::vector<size_t> sounds;  // the write of each sound chunk's data
    for (uint32_t f = 0; f < 60; ++f) {
        // Odd sizes: the pad byte behind a chunk matters too.
        std::vector<uint8_t> frame(301 + f % 7 * 40, uint8_t(f));
        avirepair::Put32(frame.data(), f);
        const size_t before = log.writes.size();
        ASSERT_TRUE(mux.Append(0, frame.data(), uint32_t(frame.size()), f % 5 == 0));
        // The chunk's header, data and pad byte are the last writes: the frame is
        // whole once its data is on disk.
        frames.push_back({log.writes.size() - 1 - (frame.size() & 1), f % 5 == 0});
        ASSERT_GT(log.writes.size(), before);
        const std::vector<uint8_t> sound(800, 0x11);
        ASSERT_TRUE(mux.Append(1, sound.data(), uint32_t(sound.size()), true));
        sounds.push_back(log.writes.size() - 1);
    }
    ASSERT_GE(mux.Parts(), 4);

    int repaired = 0;
    for (size_t count = 1; count <= log.writes.size(); ++count)
        for (bool half : {false, true}) {
            SCOPED_TRACE("cut after " + std::to_string(count) + " writes" +
                         (half ? " and half of the next" : ""));
            MemoryFile file(log.After(count, half)), keep;
            size_t whole = 0, wholeSounds = 0;
            while (whole < frames.size() && frames[whole].write < count) ++whole;
            while (wholeSounds < sounds.size() && sounds[wholeSounds] < count) ++wholeSounds;
            const AviRepair::State state = AviRepair::Inspect(file, nullptr);
            if (state == AviRepair::State::NoHeader) continue;  // cut before the header was whole
            // Right after a part closed the file is whole as it stands.
            if (state != AviRepair::State::Finished) {
                ASSERT_EQ(state, AviRepair::State::Unfinished);
                const AviRepair::Report report = AviRepair::Repair(file, keep);
                ASSERT_EQ(report.outcome, AviRepair::Outcome::Repaired);
                EXPECT_EQ(report.frames, whole);
                ++repaired;
            }
            const IndexedFile read = ReadIndexes(file.data);
            ASSERT_EQ(read.fault, "");
            EXPECT_TRUE(read.partsCoverFile);
            ASSERT_EQ(read.superFrames.size(), whole);
            for (size_t f = 0; f < whole; ++f) {
                EXPECT_EQ(read.superFrames[f], f);
                // A key frame is never called a delta frame; a delta frame may only be
                // called a key frame where no index of the multiplexer told otherwise.
                if (frames[f].key) EXPECT_TRUE(read.superKeys[f]) << "frame " << f;
            }
            EXPECT_EQ(read.videoLength, whole);
            EXPECT_EQ(read.superAudioBytes, 800 * wholeSounds);
            EXPECT_EQ(AviRepair::Inspect(file, &keep), AviRepair::State::Finished);
        }
    EXPECT_GT(repaired, int(log.writes.size()) * 3 / 2);

    // Cut in the last part after the earlier parts closed: their delta frames
    // keep their flags.
    MemoryFile file(log.After(log.writes.size(), false)), keep;
    ASSERT_EQ(AviRepair::Repair(file, keep).outcome, AviRepair::Outcome::Repaired);
    const IndexedFile read = ReadIndexes(file.data);
    int deltas = 0;
    for (size_t f = 0; f < read.superKeys.size(); ++f) deltas += !read.superKeys[f];
    EXPECT_GT(deltas, 20);
}

TEST(AviRepairOfMuxFiles, ACutRecordingWithDroppedFramesKeepsItsEmptyChunksAndStart)
{
    // The multiplexer writes an empty chunk per dropped frame and a start for a
    // stream that began later; the repair must keep both, or the picture runs
    // ahead of the sound after every drop.
    WriteLog log;
    CAviFile mux(log, 6000, 16);
    ASSERT_EQ(mux.AddStream(Mjpg()), 0);
    ASSERT_EQ(mux.AddStream(Pcm()), 1);
    ASSERT_TRUE(mux.Begin());
    ASSERT_TRUE(mux.SetStart(1, 1601));  // the sound began a frame after the picture
    std::vector<int> at;                 // the file position of each frame with data
    size_t chunks = 0;
    for (uint32_t f = 0; f < 40; ++f) {
        if (f % 9 == 4) {
            // Frames the board dropped: empty chunks before this one.
            for (int k = 0; k < 3; ++k, ++chunks) ASSERT_TRUE(mux.Append(0, nullptr, 0, true));
        }
        std::vector<uint8_t> frame(301, uint8_t(f));
        avirepair::Put32(frame.data(), f);
        at.push_back(int(chunks++));
        ASSERT_TRUE(mux.Append(0, frame.data(), uint32_t(frame.size()), true));
        const std::vector<uint8_t> sound(800, 0x11);
        ASSERT_TRUE(mux.Append(1, sound.data(), uint32_t(sound.size()), true));
    }
    ASSERT_GE(mux.Parts(), 2);
    // Cut as a crash cuts it: inside the open part, the last write half done.
    MemoryFile file(log.After(log.writes.size() - 1, true)), keep;
    ASSERT_EQ(AviRepair::Inspect(file, nullptr), AviRepair::State::Unfinished);
    ASSERT_EQ(AviRepair::Repair(file, keep).outcome, AviRepair::Outcome::Repaired);

    const IndexedFile read = ReadIndexes(file.data);
    ASSERT_EQ(read.fault, "");
    // Every frame of the file is still at its position, the empty ones in between.
    const size_t whole = read.superFrames.size();
    ASSERT_GE(whole, size_t(at[30]));
    EXPECT_EQ(read.videoLength, whole) << "the length counts the empty chunks";
    for (size_t f = 0; f < at.size() && size_t(at[f]) < whole; ++f)
        EXPECT_EQ(read.superFrames[size_t(at[f])], f) << "frame " << f << " moved";
    // The sound's start is where the multiplexer put it.
    std::vector<uint64_t> strh;
    for (uint64_t p = 0; p + 4 <= file.data.size() && strh.size() < 2; ++p)
        if (avirepair::Get32(&file.data[p]) == Fourcc("strh")) strh.push_back(p + 8);
    ASSERT_EQ(strh.size(), 2u);
    EXPECT_EQ(avirepair::Get32(&file.data[strh[0] + 28]), 0u);
    EXPECT_EQ(avirepair::Get32(&file.data[strh[1] + 28]), 1601u);
}
