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
#include "recording/CVideoCmp.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "support/Await.h"
#include "support/GraphReadback.h"
#include "support/Screenshot.h"
#include "standins/StandInsTestKit.h"
#include "common/ComPtr.h"
#include <uuids.h>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

using namespace cmptest;
using namespace testsupport;
using reckit::RecFolder;

namespace {

struct Positions {
    int mjpeg = 0, unusableVideo = 0, adpcm = 0, unusableAudio = 0, repacked = 0;
};

Positions& P()
{
    static Positions p = [] {
        CoInitialize(nullptr);
        auto video = CategoryNames(CLSID_VideoCompressorCategory);
        auto audio = CategoryNames(CLSID_AudioCompressorCategory);
        return Positions{
            PositionOf(video, standins::MjpegFilterName), PositionOf(video, standins::UnusableVideoName),
            PositionOf(audio, standins::ImaAdpcmFilterName), PositionOf(audio, standins::UnusableAudioName),
            PositionOf(video, standins::RepackedMjpegName)};
    }();
    return p;
}

// A second board with only a capture pin, for the case that records through
// the capture graph builder's own tee.
class TwoBoards : public testing::Environment {
public:
    void SetUp() override
    {
        kit::RigConfig::Clear();
        kit::RigConfig::Set(L"Boards", DWORD(2));
        kit::RigConfig::Set(L"Model2", std::wstring(L"capture"));
        ASSERT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
    void TearDown() override
    {
        kit::RigConfig::Clear();
        EXPECT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
};
const auto* const twoBoards = testing::AddGlobalTestEnvironment(new TwoBoards);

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
    // The qualification is needed: this function hides the helper of the same name, and an
    // unqualified call would find just the version taking a string.
    return testsupport::AnyPinConnected(f.Get());
}

// Where the audio tee's outputs go: the mux, a compressor or the renderer.
std::vector<std::string> AudioTeeTargets()
{
    std::vector<std::string> names;
    for (const OutputPeer& peer : OutputPeers(TheGraph.pInfPinTee.Get()))
        names.push_back(peer.clsid == CLSID_AviDest ? "mux" : peer.name == "AudCmp" ? "AudCmp" : "renderer");
    // Sorting makes the result independent of the tee's pin order. Capitals sort before small
    // letters, so "AudCmp" comes before "renderer" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the mux at the moment of the call, so the tests ask for it inside check(), while the
// recording runs. Without a mux the name is empty.
std::string MuxName()
{
    return TheGraph.pRec->pMux ? FilterName(TheGraph.pRec->pMux.Get()) : "";
}

// The codec names ffprobe gives the file's streams, video first.
std::string CodecNames(const std::string& file)
{
    std::string out = reckit::RunUnix("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                      reckit::UnixPath(file) + "'");
    // ffprobe prints one name per line. "mjpeg" and "adpcm_ima_wav" become "mjpeg adpcm_ima_wav "
    // here, and the loop below strips the blank at the end.
    for (char& c : out)
        if (c == '\n') c = ' ';
    while (!out.empty() && (out.back() == ' ' || out.back() == '\r')) out.pop_back();
    return out;
}

// The -1 values mark what was not measured; a test that needs them checks for that first.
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

namespace {

// The stand-in converter entered in the filter mapper for one test, above the
// merit of the system's decompressors so the graph manager tries it first.
class RegisteredRepacker {
public:
    RegisteredRepacker()
    {
        if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                    mapper_.PutVoid())))
            return;
        static const REGPINTYPES in = {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY};
        static const REGPINTYPES out = {&MEDIATYPE_Video, &standins::SubtypeRepacked};
        REGFILTERPINS2 pins[2] = {};
        pins[0].cInstances = 1;
        pins[0].nMediaTypes = 1;
        pins[0].lpMediaType = &in;
        pins[1].dwFlags = REG_PINFLAG_B_OUTPUT;
        pins[1].cInstances = 1;
        pins[1].nMediaTypes = 1;
        pins[1].lpMediaType = &out;
        REGFILTER2 filter = {};
        filter.dwVersion = 2;
        filter.dwMerit = MERIT_PREFERRED;
        filter.cPins2 = 2;
        filter.rgPins2 = pins;
        registered_ =
            SUCCEEDED(mapper_->RegisterFilter(standins::RepackerClsid, standins::RepackerName, nullptr,
                                              &CLSID_LegacyAmFilterCategory, nullptr, &filter));
    }
    ~RegisteredRepacker()
    {
        if (registered_) {
            EXPECT_EQ(
                mapper_->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, standins::RepackerClsid),
                S_OK);
        }
    }
    bool Registered() const { return registered_; }

private:
    ComPtr<IFilterMapper2> mapper_;
    bool registered_ = false;
};

// The program's two idle AVI decompressors out of the graph while it lives (the
// graph manager would try them before the machine's filters), back under their
// names after.
class IdleDecompressorsOut {
public:
    explicit IdleDecompressorsOut(IGraphBuilder* graph) : graph_(graph)
    {
        for (const Entry& d : Entries()) {
            EXPECT_FALSE(testsupport::AnyPinConnected(d.filter.Get())) << FilterName(d.filter.Get());
            if (testsupport::AnyPinConnected(d.filter.Get())) return;
            EXPECT_EQ(graph_->RemoveFilter(d.filter.Get()), S_OK);
            removed_.push_back(d);
        }
        out_ = true;
    }
    ~IdleDecompressorsOut() { Restore(); }
    void Restore()
    {
        for (const Entry& d : removed_) {
            EXPECT_EQ(graph_->AddFilter(d.filter.Get(), d.name), S_OK);
        }
        removed_.clear();
    }
    bool Out() const { return out_; }

private:
    struct Entry {
        ComPtr<IBaseFilter> filter;
        const wchar_t* name;
    };
    static std::vector<Entry> Entries()
    {
        return {{TheGraph.pVideoCmp->pDcmp, L"VideoCmp's AviDcmp"}, {TheGraph.pAviDcmp, L"AviDcmp"}};
    }
    IGraphBuilder* graph_;
    std::vector<Entry> removed_;
    bool out_ = false;
};

std::vector<ComPtr<IUnknown>> Identities(IGraphBuilder* graph)
{
    std::vector<ComPtr<IUnknown>> found;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Put()))) return found;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
        ComPtr<IUnknown> identity;
        if (SUCCEEDED(filter.QueryTo(identity))) found.push_back(identity);
    }
    return found;
}

bool Among(IBaseFilter* filter, const std::vector<ComPtr<IUnknown>>& those)
{
    ComPtr<IUnknown> identity;
    if (!filter || FAILED(ComPtr<IBaseFilter>(filter).QueryTo(identity))) return false;
    for (const ComPtr<IUnknown>& t : those)
        if (t.Get() == identity.Get()) return true;
    return false;
}

std::vector<std::string> SortedNames(IGraphBuilder* graph)
{
    std::vector<std::string> names = FilterNames(graph);
    std::sort(names.begin(), names.end());
    return names;
}

// The names in a that b does not hold (as many times), joined.
std::string Beyond(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> extra;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(extra));
    std::string text;
    for (const std::string& n : extra) text += (text.empty() ? "" : ", ") + n;
    return text;
}

}  // namespace

// A compressor whose only input format no filter of the graph makes: the graph
// manager brings a converter from the machine's filters for the recording, and
// the stop takes it out again, so the graph holds what it held before. The
// program's idle AVI decompressors leave the graph first, or the graph manager
// would try them before the machine's filters.
TEST(CompressorRecording, WhatTheStartAddedInFrontOfTheCompressorLeavesWithTheRecording)
{
    ASSERT_GT(P().repacked, 0);
    ASSERT_TRUE(WaitForPicture(Wnd()));
    RegisteredRepacker repacker;
    ASSERT_TRUE(repacker.Registered());
    {
        DialogAnswerer pages(DialogAnswerer::PressOk);
        Command(Cmd::VideoCmpNone + P().repacked);
        ASSERT_TRUE(pages.WaitFor(1, Ceiling));
    }
    ASSERT_EQ(TheMenu->VideoCmp, Cmd::VideoCmpNone + P().repacked);
    Command(Cmd::AudCmpNone);
    IGraphBuilder* graph = TheGraph.pGraph.Get();
    IdleDecompressorsOut decompressors(graph);
    ASSERT_TRUE(decompressors.Out());
    const std::vector<ComPtr<IUnknown>> before = Identities(graph);
    std::vector<std::string> expected = SortedNames(graph);
    const size_t files = Folder().Recordings().size();

    DialogAnswerer messages(DialogAnswerer::PressOk);
    Command(Cmd::RecStart);
    EXPECT_EQ(TheMenu->RecState, Cmd::RecStop);
    ComPtr<IBaseFilter> compressor = ComPtr<IBaseFilter>::Attach(FindFilter(graph, "VideoCmp"));
    ComPtr<IBaseFilter> converter = PeerFilter(compressor.Get(), PINDIR_INPUT);
    ASSERT_TRUE(converter) << "the compressor's input is not connected";
    EXPECT_FALSE(Among(converter.Get(), before)) << "the converter was in the graph before the start";
    EXPECT_NE(converter.Get(), TheGraph.pSmartTee.Get()) << "no converter in front of the compressor";
    // The recording's output, made at the first start, stays by design.
    ComPtr<IBaseFilter> mux = TheGraph.pRec->pMux;
    ComPtr<IBaseFilter> writer = PeerFilter(mux.Get(), PINDIR_OUTPUT);
    for (IBaseFilter* output : {mux.Get(), writer.Get()})
        if (output && !Among(output, before)) expected.push_back(FilterName(output));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PeerOf(graph, "VideoCmp", L"Output"), MuxName());
    int recorded = -1, dropped = -1;
    EXPECT_TRUE(App().WaitFor(
        [&] {
            TheGraph.pRec->GetFrameCounts(recorded, dropped);
            return recorded >= 20;
        },
        Ceiling))
        << "frames recorded: " << recorded;
    Command(Cmd::RecStop);
    EXPECT_FALSE(messages.Answered()) << messages.Message();

    const std::vector<std::string> after = SortedNames(graph);
    EXPECT_EQ(after, expected) << "left in the graph after the stop: " << Beyond(after, expected)
                               << "; gone: " << Beyond(expected, after);
    EXPECT_FALSE(Among(converter.Get(), Identities(graph)));
    const std::vector<std::string> names = Folder().Recordings();
    ASSERT_EQ(names.size(), files + 1);
    const std::string file = Folder().Path() + "\\" + names.back();
    const reckit::AviInfo avi = reckit::ProbeAvi(file);
    ASSERT_TRUE(avi.read) << file;
    EXPECT_EQ(CodecNames(file), "mjpeg pcm_s16le");
    EXPECT_GT(avi.frames, 10);
    picture::PatternTag head;
    EXPECT_TRUE(reckit::FileFrameTag(file, 0, 640, 480, &head)) << "the first frame's tag strip";
}

// A board with only a capture pin records from the capture graph builder's
// tee, which stays after the stop. A converter that was in the graph before
// the start (here the stand-in converter, added free) is what the graph manager
// takes; it stays, but lets go of the tee, so the next recording through the
// compressor starts as the first did.
TEST(CompressorRecording, ACaptureOnlyBoardRecordsAgainThroughAConverterThatWasInTheGraph)
{
    ASSERT_GT(P().repacked, 0);
    ASSERT_TRUE(WaitForPicture(Wnd()));
    const int board = TheMenu->CapDev;
    Command(Cmd::CapDevNone + 2);
    ASSERT_EQ(TheMenu->CapDev, Cmd::CapDevNone + 2);
    RegisteredRepacker repacker;
    ASSERT_TRUE(repacker.Registered());
    if (TheMenu->VideoCmp != Cmd::VideoCmpNone + P().repacked) {
        DialogAnswerer pages(DialogAnswerer::PressOk);
        Command(Cmd::VideoCmpNone + P().repacked);
        ASSERT_TRUE(pages.WaitFor(1, Ceiling));
    }
    Command(Cmd::AudCmpNone);
    IGraphBuilder* graph = TheGraph.pGraph.Get();
    IdleDecompressorsOut decompressors(graph);
    ASSERT_TRUE(decompressors.Out());
    ComPtr<IBaseFilter> converter;
    ASSERT_EQ(CoCreateInstance(standins::RepackerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               converter.PutVoid()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(converter.Get(), L"Converter"), S_OK);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("recording " + std::to_string(round));
        const size_t files = Folder().Recordings().size();
        DialogAnswerer messages(DialogAnswerer::PressOk);
        Command(Cmd::RecStart);
        EXPECT_EQ(PeerOf(graph, "Converter", L"Output"), "VideoCmp");
        int recorded = -1, dropped = -1;
        EXPECT_TRUE(App().WaitFor(
            [&] {
                TheGraph.pRec->GetFrameCounts(recorded, dropped);
                return recorded >= 20;
            },
            Ceiling));
        Command(Cmd::RecStop);
        EXPECT_FALSE(messages.Answered()) << messages.Message();
        EXPECT_FALSE(testsupport::AnyPinConnected(converter.Get())) << "the converter still holds the tee";
        const std::vector<std::string> names = Folder().Recordings();
        ASSERT_EQ(names.size(), files + 1);
        const reckit::AviInfo avi = reckit::ProbeAvi(Folder().Path() + "\\" + names.back());
        EXPECT_EQ(avi.videoCodec, "MJPG");
        EXPECT_GT(avi.frames, 10);
    }
    EXPECT_EQ(graph->RemoveFilter(converter.Get()), S_OK);
    decompressors.Restore();
    Command(board);
}
