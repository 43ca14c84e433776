// Recordings through the chosen compressors, made by the program's own window
// procedure and graph in this process: the files as ffprobe and ffmpeg read
// them, the graph read back while recording, and what becomes of a compressor
// after "非圧縮" or after an entry that cannot be bound.
#include <gtest/gtest.h>
#include "Categories.h"
#include "support/DialogAnswerer.h"
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "RecordingKit.h"
#include "compressors/CompressorIds.h"
#include "graph/CFilterGraph.h"
#include "recording/CRec.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "support/Await.h"
#include "support/GraphReadback.h"
#include "support/Screenshot.h"
#include "common/ComPtr.h"
#include <uuids.h>
#include <cstdio>
#include <string>

using namespace cmptest;
using namespace testsupport;
using reckit::RecFolder;

namespace {

struct Positions {
    int mjpeg = 0, unusableVideo = 0, adpcm = 0, unusableAudio = 0;
};

Positions& P()
{
    static Positions p = [] {
        CoInitialize(nullptr);
        auto video = CategoryNames(CLSID_VideoCompressorCategory);
        auto audio = CategoryNames(CLSID_AudioCompressorCategory);
        return Positions{
            PositionOf(video, standins::MjpegFilterName), PositionOf(video, standins::UnusableVideoName),
            PositionOf(audio, standins::ImaAdpcmFilterName), PositionOf(audio, standins::UnusableAudioName)};
    }();
    return p;
}

RecFolder& Folder()
{
    static RecFolder folder;
    return folder;
}

// 480i with 44.1 kHz sound; the stored compressors are the Motion JPEG one and IMA ADPCM.
ProgramDriver& App()
{
    static ProgramDriver* app = &ProgramDriver::StartInProcess(
        {{"Setting.ini",
          "[Menu]\r\nSampRate=6001\r\nVideoCmp=" + std::to_string(Cmd::VideoCmpNone + P().mjpeg) +
              "\r\nAudCmp=" + std::to_string(Cmd::AudCmpNone + P().adpcm) + "\r\nRecPath=" + Folder().Path() +
              "\r\n"}});
    return *app;
}

HWND Wnd()
{
    return App().Window();
}
void Command(int id)
{
    SendMessageA(Wnd(), WM_COMMAND, id, 0);
}

bool AnyPinConnected(const std::string& filter)
{
    ComPtr<IBaseFilter> f = ComPtr<IBaseFilter>::Attach(FindFilter(TheGraph.pGraph.Get(), filter));
    return testsupport::AnyPinConnected(f.Get());
}

// Where the audio tee's outputs go: the mux, a compressor or the renderer.
std::vector<std::string> AudioTeeTargets()
{
    std::vector<std::string> names;
    for (const OutputPeer& peer : OutputPeers(TheGraph.pInfPinTee.Get()))
        names.push_back(peer.clsid == CLSID_AviDest ? "mux" : peer.name == "AudCmp" ? "AudCmp" : "renderer");
    std::sort(names.begin(), names.end());
    return names;
}

std::string MuxName()
{
    return TheGraph.pRec->pMux ? FilterName(TheGraph.pRec->pMux.Get()) : "";
}

// The codec names ffprobe gives the file's streams, video first.
std::string CodecNames(const std::string& file)
{
    std::string out = reckit::RunUnix("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                      reckit::UnixPath(file) + "'");
    for (char& c : out)
        if (c == '\n') c = ' ';
    while (!out.empty() && (out.back() == ' ' || out.back() == '\r')) out.pop_back();
    return out;
}

struct Made {
    std::string file;
    int recorded = -1;
    reckit::AviInfo avi;
    long long size = -1;
};

// One recording of about three seconds; during it check() looks at the graph.
Made Record(const std::function<void()>& check)
{
    Made m;
    const size_t before = Folder().Recordings().size();
    // A recording is named by the second it starts in: a new second, a new name.
    static std::string lastName;
    auto name = [] {
        SYSTEMTIME now;
        GetLocalTime(&now);
        return reckit::RecName(now);
    };
    EXPECT_TRUE(Await(
        "a second after the last recording's", [&] { return name() != lastName; }, [&] { return name(); }));
    lastName = name();
    // A message the program shows while recording is answered and reported, not left to hang the test.
    DialogAnswerer messages(DialogAnswerer::PressOk);
    Command(Cmd::RecStart);
    EXPECT_EQ(TheMenu->RecState, Cmd::RecStop);
    check();
    // A recording of three seconds is what is made: its length is the input,
    // and the counters are read once, at its end.
    App().Pump(3000);
    int dropped = -1;
    TheGraph.pRec->GetFrameCounts(m.recorded, dropped);
    Command(Cmd::RecStop);
    EXPECT_FALSE(messages.Answered()) << "a message while recording: " << messages.Message();
    const std::vector<std::string> files = Folder().Recordings();
    EXPECT_EQ(files.size(), before + 1);
    if (files.size() != before + 1) return m;
    m.file = Folder().Path() + "\\" + files.back();
    m.avi = reckit::ProbeAvi(m.file);
    m.size = FileSize(m.file);
    return m;
}

// The Motion JPEG and IMA ADPCM compressors chosen, as the stored settings
// choose them at start; choosing the Motion JPEG one opens its page.
void ChooseCompressors()
{
    if (TheMenu->VideoCmp != Cmd::VideoCmpNone + P().mjpeg) {
        DialogAnswerer pages(DialogAnswerer::PressOk);
        Command(Cmd::VideoCmpNone + P().mjpeg);
        ASSERT_TRUE(pages.WaitFor(1, Ceiling));
    }
    if (TheMenu->AudCmp != Cmd::AudCmpNone + P().adpcm) Command(Cmd::AudCmpNone + P().adpcm);
}

// The recording through both compressors: the first test's, or one made now
// when that test did not run before.
Made& CompressedStore()
{
    static Made m;
    return m;
}
const Made& Compressed()
{
    if (CompressedStore().size < 0) {
        ChooseCompressors();
        CompressedStore() = Record([] {});
    }
    return CompressedStore();
}

}  // namespace

TEST(CompressorRecording, RecordsThroughTheMotionJpegAndImaAdpcmCompressors)
{
    ASSERT_GT(P().mjpeg, 0);
    ASSERT_GT(P().adpcm, 0);
    ASSERT_TRUE(WaitForPicture(Wnd()));
    ChooseCompressors();
    Made m = Record([] {
        EXPECT_EQ(PeerOf(TheGraph.pGraph.Get(), "SmartTee", L"Capture"), "VideoCmp");
        EXPECT_EQ(PeerOf(TheGraph.pGraph.Get(), "VideoCmp", L"Output"), MuxName());
        EXPECT_EQ(PeerOf(TheGraph.pGraph.Get(), "AudCmp", L"Output"), MuxName());
        EXPECT_EQ(AudioTeeTargets(), (std::vector<std::string>{"AudCmp", "renderer"}));
        // Seen connected here, so "unconnected" below is the helper's answer, not its blindness.
        EXPECT_TRUE(AnyPinConnected("VideoCmp"));
        EXPECT_TRUE(AnyPinConnected("AudCmp"));
    });
    ASSERT_TRUE(m.avi.read) << m.file;
    EXPECT_EQ(CodecNames(m.file), "mjpeg adpcm_ima_wav");
    EXPECT_EQ(m.avi.width, 640);
    EXPECT_EQ(m.avi.height, 480);
    EXPECT_EQ(m.avi.sampleRate, 44100);
    EXPECT_NEAR(m.avi.frames, m.recorded, 1);
    EXPECT_GT(m.avi.frames, 15);
    picture::PatternTag head, tail;
    ASSERT_TRUE(reckit::FileFrameTag(m.file, 0, 640, 480, &head)) << "the first frame's tag strip";
    ASSERT_TRUE(reckit::FileFrameTag(m.file, m.avi.frames - 1, 640, 480, &tail));
    EXPECT_EQ(head.width, 640);
    EXPECT_GE(static_cast<long>(tail.frame - head.frame) + 1, m.avi.frames) << "the board's frames, in order";
    // After the stop the compressors stay, unconnected.
    EXPECT_FALSE(AnyPinConnected("VideoCmp"));
    EXPECT_FALSE(AnyPinConnected("AudCmp"));
    CompressedStore() = m;
}

TEST(CompressorRecording, UncompressedAfterACompressorConnectsTheTeesStraightToTheMux)
{
    ASSERT_NE(Wnd(), nullptr);
    const Made& c = Compressed();
    ChooseCompressors();
    ComPtr<IBaseFilter> video = ComPtr<IBaseFilter>::Attach(FindFilter(TheGraph.pGraph.Get(), "VideoCmp"));
    ASSERT_TRUE(video);
    Command(Cmd::VideoCmpNone);
    Command(Cmd::AudCmpNone);
    Made m = Record([&] {
        EXPECT_EQ(PeerOf(TheGraph.pGraph.Get(), "SmartTee", L"Capture"), MuxName());
        EXPECT_EQ(AudioTeeTargets(), (std::vector<std::string>{"mux", "renderer"}));
        EXPECT_FALSE(AnyPinConnected("VideoCmp")) << "left in the graph, unconnected";
        EXPECT_FALSE(AnyPinConnected("AudCmp"));
    });
    ComPtr<IBaseFilter> still = ComPtr<IBaseFilter>::Attach(FindFilter(TheGraph.pGraph.Get(), "VideoCmp"));
    EXPECT_EQ(still.Get(), video.Get());
    ASSERT_TRUE(m.avi.read);
    EXPECT_EQ(CodecNames(m.file), "rawvideo pcm_s16le");
    EXPECT_EQ(m.avi.videoCodec, "UYVY");
    // The same length through the compressors is several times smaller.
    ASSERT_GT(c.size, 0);
    ASSERT_GT(c.avi.frames, 0);
    ASSERT_GT(m.avi.frames, 0);
    const double factor = (double(m.size) / m.avi.frames) / (double(c.size) / c.avi.frames);
    std::printf(
        "uncompressed %lld bytes / %ld frames, compressed %lld bytes / %ld frames: %.1fx smaller per frame\n",
        m.size, m.avi.frames, c.size, c.avi.frames, factor);
    EXPECT_GT(factor, 3.0);
}

TEST(CompressorRecording, AfterAnEntryThatCannotBeBoundTheNextRecordingIsUncompressed)
{
    {
        DialogAnswerer pages(DialogAnswerer::PressOk);
        Command(Cmd::VideoCmpNone + P().mjpeg);
        ASSERT_TRUE(pages.WaitFor(1, Ceiling));
    }
    Command(Cmd::AudCmpNone + P().adpcm);
    DialogAnswerer messages(DialogAnswerer::PressOk);
    Command(Cmd::VideoCmpNone + P().unusableVideo);
    Command(Cmd::AudCmpNone + P().unusableAudio);
    ASSERT_TRUE(messages.WaitFor(2, Ceiling));
    EXPECT_EQ(TheMenu->VideoCmp, Cmd::VideoCmpNone);
    EXPECT_EQ(TheMenu->AudCmp, Cmd::AudCmpNone);
    Made m = Record([] {
        EXPECT_EQ(PeerOf(TheGraph.pGraph.Get(), "SmartTee", L"Capture"), MuxName());
        EXPECT_EQ(AudioTeeTargets(), (std::vector<std::string>{"mux", "renderer"}));
    });
    ASSERT_TRUE(m.avi.read);
    EXPECT_EQ(CodecNames(m.file), "rawvideo pcm_s16le");
}
