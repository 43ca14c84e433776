// The AVI 2.0 layout of the stand-in mux, written natively into files that ffprobe
// and tests/mux/avi_layout.py read back: parts under a (small) part limit, the
// indexes, the placeholders of a growing file, failing writes.
#include "AviRepair.h"
#include "CAviFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class MemorySink : public ByteSink {
public:
    bool WriteAt(uint64_t offset, const void* data, size_t size) override
    {
        if (offset + size > failAfter) return false;
        if (bytes.size() < offset + size) bytes.resize(offset + size);
        memcpy(bytes.data() + offset, data, size);
        return true;
    }
    bool Flush() override
    {
        ++flushes;
        return true;
    }
    uint32_t U32(uint64_t at) const
    {
        uint32_t v;
        memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    std::string Id(uint64_t at) const
    {
        return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4);
    }

    std::vector<uint8_t> bytes;
    uint64_t failAfter = ~uint64_t(0);
    int flushes = 0;
};

AviStreamDesc Video(int32_t w, int32_t h, uint32_t fourcc)
{
    AviStreamDesc d;
    d.video = true;
    d.handler = fourcc;
    d.scale = 1001;
    d.rate = 30000;
    d.width = w;
    d.height = h;
    uint8_t bmi[40] = {};
    uint32_t fields[] = {40, uint32_t(w), uint32_t(h)};
    memcpy(bmi, fields, sizeof(fields));
    bmi[12] = 1;   // planes
    bmi[14] = 16;  // bits
    memcpy(bmi + 16, &fourcc, 4);
    uint32_t image = uint32_t(w * h * 2);
    memcpy(bmi + 20, &image, 4);
    d.format.assign(bmi, bmi + 40);
    return d;
}

AviStreamDesc Pcm()
{
    AviStreamDesc d;
    d.video = false;
    d.scale = 4;
    d.rate = 192000;
    d.sampleSize = 4;
    uint8_t wf[18] = {1, 0, 2, 0};  // PCM, stereo
    uint32_t rate = 48000, bytes = 192000;
    memcpy(wf + 4, &rate, 4);
    memcpy(wf + 8, &bytes, 4);
    wf[12] = 4;   // block align
    wf[14] = 16;  // bits
    d.format.assign(wf, wf + 18);
    return d;
}

constexpr uint32_t Uyvy = 0x59565955;
// Small parts, and a super index reserve small enough for the header to fit in one.
constexpr uint64_t Limit = 4096;
constexpr uint32_t SmallReserve = 64;

std::string Save(const MemorySink& sink, const char* name)
{
    std::string path = std::string(P_tmpdir) + "/vireska-avi-" + std::to_string(getpid()) + "-" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(sink.bytes.data(), 1, sink.bytes.size(), f);
    fclose(f);
    return path;
}

std::string Shell(const std::string& command)
{
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof(buf), p)) out += buf;
    int status = p ? pclose(p) : -1;
    return out + (status == 0 ? "" : "[exit " + std::to_string(status) + "]");
}

std::string Layout(const std::string& path, uint64_t limit)
{
    return Shell(std::string("python3 " VIRESKA_ROOT "/tests/mux/avi_layout.py ") + path + " --part-limit " +
                 std::to_string(limit));
}

std::string Probe(const std::string& path, const char* stream, const char* entries)
{
    return Shell("ffprobe -v quiet -count_packets -select_streams " + std::string(stream) +
                 " -show_entries stream=" + entries + " -of csv=p=0 " + path);
}

// 40 frames of 16x8 UYVY (frame n filled with n) and 40 audio buffers of 25 blocks.
void WriteInterleaved(CAviFile& file)
{
    std::vector<uint8_t> frame(16 * 8 * 2), sound(100);
    for (int n = 0; n < 40; ++n) {
        memset(frame.data(), n, frame.size());
        memset(sound.data(), n, sound.size());
        ASSERT_TRUE(file.Append(0, frame.data(), uint32_t(frame.size()), true)) << n;
        ASSERT_TRUE(file.Append(1, sound.data(), uint32_t(sound.size()), true)) << n;
    }
}

TEST(AviLayout, PartsUnderTheLimitAreReadWholeWithTheirIndexes)
{
    MemorySink sink;
    CAviFile file(sink, Limit, SmallReserve);
    ASSERT_EQ(0, file.AddStream(Video(16, 8, Uyvy)));
    ASSERT_EQ(1, file.AddStream(Pcm()));
    ASSERT_TRUE(file.Begin());
    WriteInterleaved(file);
    ASSERT_TRUE(file.Finish());
    EXPECT_GE(file.Parts(), 4);
    EXPECT_EQ(sink.bytes.size(), file.End());

    std::string path = Save(sink, "parts.avi");
    std::string layout = Layout(path, Limit);
    EXPECT_EQ(std::string::npos, layout.find("[exit")) << layout;
    EXPECT_NE(std::string::npos, layout.find("stream 0 vids chunks 40 length 40")) << layout;
    EXPECT_NE(std::string::npos, layout.find("stream 1 auds chunks 40 length 1000")) << layout;
    EXPECT_EQ("rawvideo,16,8,30000/1001,40\n",
              Probe(path, "v", "codec_name,width,height,r_frame_rate,nb_read_packets"));
    EXPECT_EQ("pcm_s16le,48000,2\n", Probe(path, "a", "codec_name,sample_rate,channels"));
    // The last frame, found through the last part's index, holds 39.
    std::string last = Shell("ffmpeg -v error -i " + path +
                             " -map 0:v -f rawvideo - | tail -c 256 | od -An -tu1 | head -1 | xargs");
    EXPECT_EQ("39 39 39 39 39 39 39 39 39 39 39 39 39 39 39 39\n", last);
    remove(path.c_str());
}

TEST(AviLayout, GrowingFileHasPlaceholdersAndEveryChunkOnDisk)
{
    MemorySink sink;
    CAviFile file(sink);
    file.AddStream(Video(16, 8, Uyvy));
    ASSERT_TRUE(file.Begin());
    const uint64_t header = sink.bytes.size();
    std::vector<uint8_t> frame(256, 7);
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(file.Append(0, frame.data(), 255, true));  // odd: padded

    EXPECT_EQ(0u, sink.U32(4));  // RIFF size
    EXPECT_EQ("movi", sink.Id(header - 4));
    EXPECT_EQ(0u, sink.U32(header - 8));  // movi size
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ("00dc", sink.Id(header + n * 264));
        EXPECT_EQ(255u, sink.U32(header + n * 264 + 4));
    }
    EXPECT_EQ(header + 3 * 264, sink.bytes.size());
    EXPECT_GE(sink.flushes, 4);  // each chunk passed on as it came

    ASSERT_TRUE(file.Finish());
    EXPECT_EQ(sink.bytes.size() - 8, sink.U32(4));
    EXPECT_EQ("idx1", sink.Id(sink.bytes.size() - 8 - 3 * 16));
    std::string path = Save(sink, "grown.avi");
    EXPECT_EQ(std::string::npos, Layout(path, CAviFile::DefaultPartLimit).find("[exit"))
        << Layout(path, CAviFile::DefaultPartLimit);
    remove(path.c_str());
}

TEST(AviLayout, ResumeAfterFinishWritesOverTheLegacyIndexAndKeepsEveryChunk)
{
    MemorySink sink;
    CAviFile file(sink, Limit, SmallReserve);
    file.AddStream(Video(16, 8, Uyvy));
    file.AddStream(Pcm());
    ASSERT_TRUE(file.Begin());
    std::vector<uint8_t> frame(64, 1);
    ASSERT_TRUE(file.Append(0, frame.data(), 64, true));
    ASSERT_TRUE(file.Finish());
    EXPECT_FALSE(file.Append(0, frame.data(), 64, true));  // finished: closed for chunks
    ASSERT_TRUE(file.Resume());
    WriteInterleaved(file);
    ASSERT_TRUE(file.Finish());
    sink.bytes.resize(file.End());  // what a writer that truncates would leave
    std::string path = Save(sink, "resumed.avi");
    std::string layout = Layout(path, Limit);
    EXPECT_NE(std::string::npos, layout.find("stream 0 vids chunks 41 length 41")) << layout;
    remove(path.c_str());
}

TEST(AviLayout, KeyFramesOfCompressedVideoAndChunksThatCannotFit)
{
    MemorySink sink;
    CAviFile file(sink, Limit, SmallReserve);
    file.AddStream(Video(64, 48, 0x44495658));  // 'XVID': key frames only where flagged
    ASSERT_TRUE(file.Begin());
    std::vector<uint8_t> big(Limit, 3), small(1000, 4);
    ASSERT_TRUE(file.Append(0, small.data(), 1000, true));
    ASSERT_TRUE(file.Append(0, small.data(), 1000, false));
    EXPECT_FALSE(file.Append(0, big.data(), uint32_t(big.size()), true));  // no part could hold it
    ASSERT_TRUE(file.Append(0, small.data(), 999, false));
    ASSERT_TRUE(file.Finish());
    std::string path = Save(sink, "keys.avi");
    EXPECT_EQ(std::string::npos, Layout(path, Limit).find("[exit")) << Layout(path, Limit);
    EXPECT_EQ("mpeg4,3\n", Probe(path, "v", "codec_name,nb_read_packets"));
    EXPECT_EQ("K\n_\n_\n",
              Shell("ffprobe -v quiet -select_streams v -show_entries packet=flags -of csv=p=0 " + path +
                    " | cut -c1"));
    remove(path.c_str());
}

TEST(AviLayout, AFullSuperIndexTakesNoMoreParts)
{
    MemorySink sink;
    CAviFile file(sink, Limit, 4);
    file.AddStream(Video(16, 8, Uyvy));
    ASSERT_TRUE(file.Begin());
    std::vector<uint8_t> frame(1500);
    int appended = 0;
    while (appended < 100 && file.Append(0, frame.data(), 1500, true)) ++appended;
    EXPECT_LT(appended, 100);
    ASSERT_TRUE(file.Finish());
    std::string path = Save(sink, "full.avi");
    std::string layout = Layout(path, Limit);
    EXPECT_NE(std::string::npos, layout.find("stream 0 vids chunks " + std::to_string(appended) + " "))
        << layout;
    remove(path.c_str());
}

TEST(AviLayout, WithoutTheCompatibilityIndexTheSuperIndexAloneFindsEveryFrame)
{
    MemorySink sink;
    CAviFile file(sink, Limit, SmallReserve);
    file.SetLegacyIndex(false);
    file.AddStream(Video(16, 8, Uyvy));
    file.AddStream(Pcm());
    ASSERT_TRUE(file.Begin());
    WriteInterleaved(file);
    ASSERT_TRUE(file.Finish());
    std::string path = Save(sink, "noidx1.avi");
    EXPECT_NE(std::string::npos, Layout(path, Limit).find("no idx1")) << Layout(path, Limit);
    EXPECT_EQ(0u, sink.U32(32 + 12) & 0x10);  // avih flags: no AVIF_HASINDEX
    EXPECT_EQ("rawvideo,40\n", Probe(path, "v", "codec_name,nb_read_packets"));
    remove(path.c_str());
}

TEST(AviLayout, AFailedWriteIsReported)
{
    MemorySink sink;
    CAviFile file(sink);
    file.AddStream(Video(16, 8, Uyvy));
    sink.failAfter = 100;
    EXPECT_FALSE(file.Begin());

    MemorySink later;
    CAviFile second(later);
    second.AddStream(Video(16, 8, Uyvy));
    ASSERT_TRUE(second.Begin());
    later.failAfter = later.bytes.size() + 300;
    std::vector<uint8_t> frame(256);
    EXPECT_TRUE(second.Append(0, frame.data(), 256, true));
    EXPECT_FALSE(second.Append(0, frame.data(), 256, true));
    EXPECT_FALSE(second.Finish());
}

// The program's start-up repair reads what the mux leaves after a crash.
class MemoryFile : public avirepair::FileAccess {
public:
    explicit MemoryFile(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    uint64_t Size() override { return bytes.size(); }
    bool ReadAt(uint64_t pos, void* data, size_t length) override
    {
        if (pos + length > bytes.size()) return false;
        memcpy(data, bytes.data() + pos, length);
        return true;
    }
    bool WriteAt(uint64_t pos, const void* data, size_t length) override
    {
        if (bytes.size() < pos + length) bytes.resize(pos + length);
        memcpy(bytes.data() + pos, data, length);
        return true;
    }
    bool Truncate(uint64_t size) override
    {
        bytes.resize(size);
        return true;
    }
    bool Flush() override { return true; }
    std::vector<uint8_t> bytes;
};

TEST(AviLayout, WhatACrashLeavesIsRepairedWhole)
{
    for (uint64_t limit : {CAviFile::DefaultPartLimit, uint64_t(16384)}) {
        MemorySink sink;
        CAviFile file(sink, limit, SmallReserve);
        file.AddStream(Video(16, 8, Uyvy));
        file.AddStream(Pcm());
        ASSERT_TRUE(file.Begin());
        WriteInterleaved(file);
        // The crash: no Finish, and the last chunk cut half way.
        sink.bytes.resize(sink.bytes.size() - 50);

        MemoryFile avi(sink.bytes), keep({});
        ASSERT_EQ(avirepair::AviRepair::State::Unfinished, avirepair::AviRepair::Inspect(avi, nullptr))
            << limit;
        avirepair::AviRepair::Report report = avirepair::AviRepair::Repair(avi, keep);
        ASSERT_EQ(avirepair::AviRepair::Outcome::Repaired, report.outcome) << limit;
        EXPECT_EQ(40u, report.frames) << limit;

        MemorySink repaired;
        repaired.bytes = avi.bytes;
        std::string path = Save(repaired, "repaired.avi");
        EXPECT_EQ("rawvideo,40\n", Probe(path, "v", "codec_name,nb_read_packets")) << limit;
        EXPECT_EQ("pcm_s16le,48000\n", Probe(path, "a", "codec_name,sample_rate")) << limit;
        remove(path.c_str());
    }
}

TEST(AviLayout, StreamsAreAddedBeforeBeginOnly)
{
    MemorySink sink;
    CAviFile file(sink);
    EXPECT_FALSE(file.Begin());  // no stream
    file.AddStream(Pcm());
    ASSERT_TRUE(file.Begin());
    EXPECT_EQ(-1, file.AddStream(Pcm()));
    EXPECT_FALSE(file.Append(1, nullptr, 0, true));  // no such stream
}

}  // namespace
