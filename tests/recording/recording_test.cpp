// Recordings made by the program's own window procedure and graph in this
// process, with the default stand-in board and audio device: the file as
// ffprobe reads it, the graph read back around it, the counters, the drop
// stop, no-preview, and recordings the program refuses.
#include <gtest/gtest.h>
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "PictureTag.h"
#include "RecordingKit.h"
#include "support/DialogAnswerer.h"
#include "graph/CFilterGraph.h"
#include "graph/Pins.h"
#include "recording/CRec.h"
#include "recording/CRecRsrv.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "standins/StandInsTestKit.h"
#include "support/Await.h"
#include "support/GraphReadback.h"
#include "support/Screenshot.h"
#include "common/ComPtr.h"
#include "common/HResult.h"
#include <uuids.h>
#include <algorithm>
#include <cstdlib>
#include <string>

using namespace interaction;
using namespace testsupport;
using reckit::RecFolder;
using testsupport::DialogAnswerer;

namespace {

// Three boards: the second has no frame counters, the third only a capture
// pin; the first board's filter and the sound's filter answer IAMDroppedFrames
// with counts of their own, never its capture pin's. Set before the program's
// devices are made, cleared when the tests end.
class ThreeBoards : public testing::Environment {
public:
    void SetUp() override
    {
        kit::RigConfig::Clear();
        kit::RigConfig::Set(L"Boards", DWORD(3));
        kit::RigConfig::Set(L"NoDroppedFrames2", DWORD(1));
        kit::RigConfig::Set(L"Model3", std::wstring(L"capture"));
        kit::RigConfig::Set(L"FilterCountsApart1", DWORD(1));
        kit::RigConfig::Set(L"AudioDroppedFrames", DWORD(1));
        ASSERT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
    void TearDown() override
    {
        kit::RigConfig::Clear();
        EXPECT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
};
const auto* const threeBoards = testing::AddGlobalTestEnvironment(new ThreeBoards);

RecFolder& Folder()
{
    static RecFolder folder;
    return folder;
}

// 480i (640 x 480 at 30000/1001) with 44.1 kHz sound, so the file's rate is the chosen one.
ProgramDriver& App()
{
    static ProgramDriver* app = &ProgramDriver::StartInProcess(
        {{"Setting.ini", "[Menu]\r\nSampRate=6001\r\nRecPath=" + Folder().Path() + "\r\n"}});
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
bool Recording()
{
    return TheMenu->RecState == Cmd::RecStop;
}

std::string ItemText(int id)
{
    char text[256] = {};
    if (!GetMenuStringA(TheMenu->PopupMenu, id, text, sizeof text, MF_BYCOMMAND)) return "<absent>";
    return text;
}

bool InputConnected(const std::string& filter)
{
    ComPtr<IBaseFilter> f = ComPtr<IBaseFilter>::Attach(FindFilter(TheGraph.pGraph.Get(), filter));
    return static_cast<bool>(FirstPin(f.Get(), PINDIR_INPUT, PinState::Connected));
}

// Names of the filters downstream of the audio tee's connected outputs.
std::vector<std::string> AudioTeeTargets()
{
    std::vector<std::string> names;
    for (const OutputPeer& peer : OutputPeers(TheGraph.pInfPinTee.Get()))
        names.push_back(peer.clsid == CLSID_AviDest ? "mux" : "renderer");
    std::sort(names.begin(), names.end());
    return names;
}

std::string MuxName()
{
    return TheGraph.pRec->pMux ? FilterName(TheGraph.pRec->pMux.Get()) : "";
}

// The frame counter of the board's tag strip as the window shows it, or -1.
long ScreenFrame()
{
    picture::PatternTag tag;
    if (!ReadTagFromScreen(Screenshot::OfClient(Wnd()), 640, 480, &tag)) return -1;
    return static_cast<long>(tag.frame);
}

class Rec : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Wnd(), nullptr);
        ASSERT_TRUE(TheGraph.pGraph);
        ASSERT_FALSE(Recording());
    }
    void TearDown() override
    {
        if (Recording()) Command(Cmd::RecStop);
    }
    // Starts through the menu command (the popup menu sends the new
    // identifier after the state update), as a person does.
    static void Start() { Command(Cmd::RecStart); }
    // Stops through the menu command, with the program's counters read just
    // before: the recorded count at the stop.
    static int StopAndCount()
    {
        int recorded = -1, dropped = -1;
        TheGraph.pRec->GetFrameCounts(recorded, dropped);
        Command(Cmd::RecStop);
        return recorded;
    }
};

// The name a recording started now is given.
std::string RecNameNow()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return reckit::RecName(now);
}

}  // namespace

TEST_F(Rec, MenuCommandsRecordCapturedFramesWhileThePreviewMoves)
{
    ASSERT_TRUE(WaitForPicture(Wnd()));
    SYSTEMTIME started;
    GetLocalTime(&started);
    Start();
    ASSERT_TRUE(Recording());
    EXPECT_NE(App().TitleW().find(L"\u3000録画中"), std::wstring::npos);
    ASSERT_EQ(Folder().Recordings().size(), 1u) << "no file while recording";
    const std::string name = Folder().Recordings()[0];
    EXPECT_GE(name, reckit::RecName(started));

    long first = -1;
    EXPECT_TRUE(App().WaitFor([&] { return (first = ScreenFrame()) >= 0; }, testsupport::Ceiling))
        << "no picture";
    App().Pump(3000);
    const long later = ScreenFrame();
    EXPECT_GT(later, first + 5) << "the preview stood still during the recording";
    EXPECT_EQ(ItemText(Cmd::CounterRecorded).rfind("録画フレーム数　", 0), 0u);
    EXPECT_NE(ItemText(Cmd::CounterRecorded), "録画フレーム数　-");
    EXPECT_EQ(ItemText(Cmd::CounterDropped).rfind("欠落フレーム数　", 0), 0u);
    EXPECT_NE(ItemText(Cmd::CounterDropped), "欠落フレーム数　-");
    int dropped = -1, recordedNow = -1;
    TheGraph.pRec->GetFrameCounts(recordedNow, dropped);
    const int recorded = StopAndCount();
    EXPECT_EQ(ItemText(Cmd::CounterRecorded), "<absent>");
    EXPECT_EQ(ItemText(Cmd::CounterDropped), "<absent>");
    EXPECT_EQ(ItemText(Cmd::RecStart), "録画開始　　　　Ctrl+R");

    ASSERT_EQ(Folder().Recordings(), std::vector<std::string>{name});
    const std::string file = Folder().Path() + "\\" + name;
    const reckit::AviInfo avi = reckit::ProbeAvi(file);
    ASSERT_TRUE(avi.read) << file;
    EXPECT_EQ(avi.width, 640);
    EXPECT_EQ(avi.height, 480);
    EXPECT_EQ(avi.videoCodec, "UYVY");
    EXPECT_EQ(avi.frameRate, "30000/1001");
    EXPECT_NEAR(avi.frames, recorded, 1);
    EXPECT_GT(avi.frames, 15);
    EXPECT_EQ(avi.audioCodec, "pcm_s16le");
    EXPECT_EQ(avi.sampleRate, 44100);
    EXPECT_EQ(avi.channels, 2);
    // Frames the board captured, in order: the board's frame slots from the
    // first to the last frame of the file are the frames it holds plus, at
    // most, those the counter calls dropped.
    picture::PatternTag head, tail;
    ASSERT_TRUE(reckit::FileFrameTag(file, 0, 640, 480, &head));
    ASSERT_TRUE(reckit::FileFrameTag(file, avi.frames - 1, 640, 480, &tail));
    const long span = static_cast<long>(tail.frame - head.frame) + 1;
    EXPECT_GE(span, avi.frames);
    EXPECT_LE(span, avi.frames + dropped + 1);
    EXPECT_EQ(head.width, 640);
}

TEST_F(Rec, GraphHoldsOneMuxAndWriterAndGetsThePlainPreviewBack)
{
    IGraphBuilder* graph = TheGraph.pGraph.Get();
    auto withoutMux = [&](std::vector<std::string> lines) {
        const std::string mux = MuxName();
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const std::string& c) {
                                       return !mux.empty() && c.find(mux + ".") != std::string::npos;
                                   }),
                    lines.end());
        return lines;
    };
    const std::vector<std::string> before = withoutMux(Connections(graph));
    const size_t filesBefore = Folder().Recordings().size();
    // A recording is named by the second it starts in: each round starts in a second of its own.
    auto nameNow = RecNameNow;
    std::string last = nameNow();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(testsupport::Await(
            "a second after the last one's", [&] { return nameNow() != last; }, nameNow));
        last = nameNow();
        Start();
        EXPECT_EQ(CountFiltersOfClass(graph, CLSID_AviDest), 1);
        EXPECT_EQ(CountFiltersOfClass(graph, CLSID_FileWriter), 1);
        EXPECT_EQ(CountFilters(graph, "SmartTee"), 1);
        // No compressors chosen: straight into the multiplexer.
        EXPECT_EQ(TheMenu->VideoCmp, Cmd::VideoCmpNone);
        EXPECT_EQ(PeerOf(TheGraph.pGraph.Get(), "SmartTee", L"Capture"), MuxName());
        EXPECT_EQ(PeerOf(TheGraph.pGraph.Get(), "SmartTee", L"Preview"), "Tamsel Lumaro");
        EXPECT_EQ(AudioTeeTargets(), (std::vector<std::string>{"mux", "renderer"}));
        const std::vector<std::string> files = Folder().Recordings();
        ASSERT_EQ(files.size(), filesBefore + round + 1) << "each recording gets its own file";
        const std::string file = Folder().Path() + "\\" + files.back();
        const std::string tmp = App().Dir().File("Vireska.tmp");
        DeleteFileA(tmp.c_str());
        App().Pump(1000);
        Command(Cmd::RecStop);
        // The writer's target shows on disk: Wine's File Writer does not answer
        // IFileSinkFilter::GetCurFile.
        const long long size = FileSize(file);
        App().Pump(1000);
        EXPECT_EQ(FileSize(file), size) << "the writer still writes the recording";
        EXPECT_GE(FileSize(tmp), 0) << "the writer does not aim at Vireska.tmp";

        EXPECT_EQ(CountFilters(graph, "SmartTee"), 0);
        EXPECT_EQ(CountFiltersOfClass(graph, CLSID_AviDest), 1);
        EXPECT_EQ(CountFiltersOfClass(graph, CLSID_FileWriter), 1);
        EXPECT_EQ(AudioTeeTargets(), std::vector<std::string>{"renderer"});
        // The plain preview again; the multiplexer keeps only its writer.
        EXPECT_EQ(withoutMux(Connections(graph)), before);
        EXPECT_EQ(App().GraphState(), State_Running);
    }
}

TEST_F(Rec, NoPreviewCutsPictureAndSoundUntilTheStop)
{
    Command(Cmd::NoPreview);
    ASSERT_EQ(TheMenu->NoPreview, 8);
    Start();
    App().Pump(1500);
    EXPECT_FALSE(InputConnected("VMR7"));
    EXPECT_EQ(AudioTeeTargets(), std::vector<std::string>{"mux"});
    // The window repaints black; the renderer gets no frame to draw over it.
    EXPECT_TRUE(App().WaitFor(
        [] {
            const Screenshot s = Screenshot::OfClient(Wnd());
            return s.MeanLuma(0, 0, s.Width(), s.Height()) < 2.0;
        },
        5000))
        << "the window still shows a picture";
    App().Pump(1000);
    const Screenshot dark = Screenshot::OfClient(Wnd());
    EXPECT_LT(dark.MeanLuma(0, 0, dark.Width(), dark.Height()), 2.0);
    Command(Cmd::RecStop);
    Command(Cmd::NoPreview);  // back to the default for the other tests

    EXPECT_TRUE(InputConnected("VMR7"));
    EXPECT_EQ(AudioTeeTargets(), std::vector<std::string>{"renderer"});
    EXPECT_TRUE(WaitForPicture(Wnd()));
}

namespace {

struct Counts {
    LONG recorded = -1, dropped = -1;
};

// The board's capture pin's own counters, read past the program.
Counts CapturePinCounts()
{
    Counts c;
    ComPtr<IAMDroppedFrames> counters;
    if (ComPtr<IPin> pin = Pins::ByCategory(TheGraph.CaptureFilter(), PIN_CATEGORY_CAPTURE))
        Ignore(pin.QueryTo(counters));
    if (counters && FAILED(counters->GetNumNotDropped(&c.recorded))) c.recorded = -1;
    if (counters && FAILED(counters->GetNumDropped(&c.dropped))) c.dropped = -1;
    return c;
}

int ShownCount(int item, const std::string& head)
{
    const std::string text = ItemText(item);
    return text.rfind(head, 0) == 0 ? std::atoi(text.c_str() + head.size()) : -1;
}

}  // namespace

// The board's filter and the sound's filter count on their own; the counters
// the program reports and shows are the capture pin's, drops included.
TEST_F(Rec, CountersAreTheCapturePinsOwn)
{
    Start();
    ASSERT_TRUE(App().WaitFor([] { return ItemText(Cmd::CounterRecorded) != "録画フレーム数　-"; },
                              testsupport::Ceiling));
    const LONG droppedAtStart = CapturePinCounts().dropped;
    ASSERT_GE(droppedAtStart, 0);
    kit::RigConfig::Set(L"InjectDrops", DWORD(2));
    ASSERT_TRUE(App().WaitFor([&] { return CapturePinCounts().dropped >= droppedAtStart + 2; }, 3000));

    const Counts before = CapturePinCounts();
    int recorded = -1, dropped = -1;
    TheGraph.pRec->GetFrameCounts(recorded, dropped);
    const Counts after = CapturePinCounts();
    EXPECT_GE(recorded, before.recorded);
    EXPECT_LE(recorded, after.recorded);
    EXPECT_GE(dropped, before.dropped);
    EXPECT_LE(dropped, after.dropped);
    // What a person sees: the pin's counts, not those of the filters (tens of thousands).
    EXPECT_TRUE(App().WaitFor(
        [&] { return ShownCount(Cmd::CounterDropped, "欠落フレーム数　") >= before.dropped; }, 3000))
        << ItemText(Cmd::CounterDropped);
    const Counts now = CapturePinCounts();
    const int shownRecorded = ShownCount(Cmd::CounterRecorded, "録画フレーム数　"),
              shownDropped = ShownCount(Cmd::CounterDropped, "欠落フレーム数　");
    EXPECT_GT(shownRecorded, 0);
    EXPECT_LE(shownRecorded, now.recorded);
    EXPECT_LE(shownDropped, now.dropped);
    Command(Cmd::RecStop);
}

TEST_F(Rec, CountersShowDropsAndTheDropStopEndsAFinishedFile)
{
    ASSERT_EQ(TheMenu->DrpStop, 0);
    const size_t filesBefore = Folder().Recordings().size();
    // Off: drops only show.
    Start();
    const std::string firstName = RecNameNow();
    ASSERT_TRUE(App().WaitFor([] { return ItemText(Cmd::CounterRecorded) != "録画フレーム数　-"; },
                              testsupport::Ceiling));
    int recorded = -1, dropped = -1;
    TheGraph.pRec->GetFrameCounts(recorded, dropped);
    ASSERT_GE(dropped, 0);
    kit::RigConfig::Set(L"InjectDrops", DWORD(3));
    // At least the injected ones (a loaded machine may add its own).
    EXPECT_TRUE(App().WaitFor(
        [&] {
            const std::string text = ItemText(Cmd::CounterDropped), head = "欠落フレーム数　";
            return text.rfind(head, 0) == 0 && std::atoi(text.c_str() + head.size()) >= dropped + 3;
        },
        3000))
        << ItemText(Cmd::CounterDropped);
    App().Pump(600);
    EXPECT_TRUE(Recording());
    Command(Cmd::RecStop);

    Command(Cmd::DrpStop);
    ASSERT_EQ(TheMenu->DrpStop, 8);
    // The next recording is named by the second it starts in: one after the first's.
    ASSERT_TRUE(testsupport::Await(
        "a second after the first recording's", [&] { return RecNameNow() != firstName; }, RecNameNow));
    {
        DialogAnswerer ok(DialogAnswerer::Press(IDOK));
        Start();
        App().Pump(1000);
        kit::RigConfig::Set(L"InjectDrops", DWORD(1));
        EXPECT_TRUE(App().WaitFor([&] { return ok.Answered() && !Recording(); }, testsupport::Ceiling));
        App().Pump(200);
        EXPECT_EQ(ok.Message(), L"欠落フレームを検知したので録画を停止しました\u3000\u3000");
    }
    Command(Cmd::DrpStop);
    EXPECT_EQ(ItemText(Cmd::CounterDropped), "<absent>");
    EXPECT_EQ(ItemText(Cmd::RecStart), "録画開始　　　　Ctrl+R");
    EXPECT_TRUE(CRecRsrv::Instance()->RsrvEna);

    const std::vector<std::string> files = Folder().Recordings();
    ASSERT_EQ(files.size(), filesBefore + 2);
    // Stopped at the first drop, whenever it came: a finished file up to there.
    const reckit::AviInfo avi = reckit::ProbeAvi(Folder().Path() + "\\" + files.back());
    EXPECT_TRUE(avi.read);
    EXPECT_GT(avi.frames, 0);
}

// A recording that cannot be written is refused before the graph is touched,
// with a message, and leaves the program idle as after a stop.
TEST_F(Rec, UnwritableFoldersAreRefusedAndLeaveTheProgramIdle)
{
    RecFolder readOnly;
    const reckit::TmpfsMount mount(readOnly, "ro,size=1m");
    const std::string longPath = Folder().Path() + "\\" + std::string(240 - Folder().Path().size(), 'x');
    struct Row {
        const char* label;
        std::string folder;
        const wchar_t* text;
    };
    const Row rows[] = {
        {"too long", longPath, L"録画ファイルのパスが長すぎるため録画できません。"},
        {"missing", Folder().Path() + "\\missing", L"録画の保存先フォルダが見つからないため録画できません。"},
        {"read-only mount", readOnly.Path(), L"録画の保存先フォルダに書き込めないため録画できません。"},
    };
    const std::string saved = TheMenu->RecPath;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        if (std::string(r.label) == "read-only mount" && !mount.Mounted()) {
            ADD_FAILURE() << "could not mount a read-only tmpfs: " << mount.Output();
            continue;
        }
        lstrcpynA(TheMenu->RecPath, r.folder.c_str(), MAX_PATH);
        const std::vector<std::string> connections = Connections(TheGraph.pGraph.Get());
        {
            DialogAnswerer ok(DialogAnswerer::Press(IDOK));
            Start();
            EXPECT_TRUE(App().WaitFor([&] { return ok.Answered(); }, testsupport::Ceiling));
            EXPECT_EQ(ok.Message().substr(0, wcslen(r.text)), r.text);
        }
        EXPECT_FALSE(Recording());
        EXPECT_EQ(ItemText(Cmd::RecStart), "録画開始　　　　Ctrl+R");
        EXPECT_EQ(ItemText(Cmd::CounterRecorded), "<absent>");
        EXPECT_EQ(GetMenuState(TheMenu->PopupMenu, Cmd::Smooth, MF_BYCOMMAND) & MF_GRAYED, 0u)
            << "lock left on";
        EXPECT_EQ(App().TitleW().find(L"録画中"), std::wstring::npos);
        EXPECT_TRUE(CRecRsrv::Instance()->RsrvEna);
        EXPECT_FALSE(KillTimer(Wnd(), 2)) << "the counter timer runs";
        EXPECT_EQ(Connections(TheGraph.pGraph.Get()), connections);
        EXPECT_FALSE(TheGraph.pSmartTee);
        EXPECT_EQ(App().GraphState(), State_Running);
    }
    lstrcpynA(TheMenu->RecPath, saved.c_str(), MAX_PATH);
}

TEST_F(Rec, ABoardWithoutCountersRecordsOnWithDashes)
{
    const int board = TheMenu->CapDev;
    Command(Cmd::DrpStop);
    Command(Cmd::CapDevNone + 2);
    ASSERT_EQ(TheMenu->CapDev, Cmd::CapDevNone + 2);
    const size_t filesBefore = Folder().Recordings().size();
    Start();
    kit::RigConfig::Set(L"InjectDrops", DWORD(2));
    App().Pump(2500);
    EXPECT_TRUE(Recording()) << "stopped without counters";
    EXPECT_EQ(ItemText(Cmd::CounterRecorded), "録画フレーム数　-");
    EXPECT_EQ(ItemText(Cmd::CounterDropped), "欠落フレーム数　-");
    int recorded = 0, dropped = 0;
    TheGraph.pRec->GetFrameCounts(recorded, dropped);
    EXPECT_EQ(recorded, -1);
    EXPECT_EQ(dropped, -1);
    Command(Cmd::RecStop);
    Command(board);
    Command(Cmd::DrpStop);
    const std::vector<std::string> files = Folder().Recordings();
    ASSERT_EQ(files.size(), filesBefore + 1);
    EXPECT_GT(reckit::ProbeAvi(Folder().Path() + "\\" + files.back()).frames, 10);
}

// A small volume: the recording stops at the reserve, says why, and the file
// is finished; the volume never fills up.
TEST_F(Rec, ASmallVolumeStopsAtTheReserveWithAFinishedFile)
{
    RecFolder small;
    const reckit::TmpfsMount mount(small, "size=200m");
    ASSERT_TRUE(mount.Mounted()) << "could not mount a small tmpfs: " << mount.Output();
    const std::string saved = TheMenu->RecPath;
    lstrcpynA(TheMenu->RecPath, small.Path().c_str(), MAX_PATH);
    {
        DialogAnswerer ok(DialogAnswerer::Press(IDOK));
        Start();
        EXPECT_TRUE(App().WaitFor([&] { return ok.Answered() && !Recording(); }, testsupport::Ceiling));
        App().Pump(200);
        EXPECT_EQ(ok.Message(), L"保存先の空き容量が少なくなったので録画を停止しました\u3000\u3000");
    }
    EXPECT_EQ(ItemText(Cmd::RecStart), "録画開始　　　　Ctrl+R");
    ULARGE_INTEGER free = {};
    GetDiskFreeSpaceExA(small.Path().c_str(), &free, nullptr, nullptr);
    EXPECT_GT(free.QuadPart, 16ull << 20) << "the volume ran nearly full";
    const std::vector<std::string> files = small.Recordings();
    ASSERT_EQ(files.size(), 1u);
    const std::string file = small.Path() + "\\" + files[0];
    const reckit::AviInfo avi = reckit::ProbeAvi(file);
    EXPECT_TRUE(avi.read);
    EXPECT_GT(avi.frames, 50);
    EXPECT_GT(avi.audioSeconds, 1.0);
    picture::PatternTag last;
    EXPECT_TRUE(reckit::FileFrameTag(file, avi.frames - 1, 640, 480, &last)) << "the last frame is not whole";
    lstrcpynA(TheMenu->RecPath, saved.c_str(), MAX_PATH);
}

// A board with only a capture pin: the capture graph builder's own tee sits on
// it; the recording's tee is chained behind it, and after the stop the preview
// comes back from the builder's tee alone.
TEST_F(Rec, ACaptureOnlyBoardRecordsThroughItsTee)
{
    const int board = TheMenu->CapDev;
    Command(Cmd::CapDevNone + 3);
    ASSERT_EQ(TheMenu->CapDev, Cmd::CapDevNone + 3);
    IGraphBuilder* graph = TheGraph.pGraph.Get();
    const int tees = CountFiltersOfClass(graph, CLSID_SmartTee);
    EXPECT_EQ(tees, 1) << "the builder's tee for the preview";
    const size_t filesBefore = Folder().Recordings().size();
    Start();
    // One tee: its capture output records, its preview output previews.
    EXPECT_EQ(CountFiltersOfClass(graph, CLSID_SmartTee), 1);
    ComPtr<IBaseFilter> tee = PeerFilter(TheGraph.CaptureFilter(), PINDIR_OUTPUT);
    ASSERT_TRUE(tee);
    ComPtr<IPin> teeCapture, teePreview, muxSide, previewSide;
    ASSERT_EQ(tee->FindPin(L"Capture", teeCapture.Put()), S_OK);
    ASSERT_EQ(tee->FindPin(L"Preview", teePreview.Put()), S_OK);
    EXPECT_EQ(teeCapture->ConnectedTo(muxSide.Put()), S_OK);
    EXPECT_EQ(PeerFilter(tee.Get(), PINDIR_OUTPUT).Get(), TheGraph.pRec->pMux.Get());
    EXPECT_EQ(teePreview->ConnectedTo(previewSide.Put()), S_OK);
    // Two readings in a row, the second later (the first may be the picture
    // shown before the recording began).
    long previous = -1;
    EXPECT_TRUE(App().WaitFor(
        [&] {
            const long now = ScreenFrame();
            const bool moved = previous >= 0 && now > previous;
            previous = now;
            return moved;
        },
        5000))
        << "the preview stands still while recording";
    App().Pump(1000);
    Command(Cmd::RecStop);
    EXPECT_EQ(CountFiltersOfClass(graph, CLSID_SmartTee), tees);
    EXPECT_TRUE(InputConnected("VMR7"));
    EXPECT_TRUE(WaitForPicture(Wnd()));
    Command(board);
    const std::vector<std::string> files = Folder().Recordings();
    ASSERT_EQ(files.size(), filesBefore + 1);
    const reckit::AviInfo avi = reckit::ProbeAvi(Folder().Path() + "\\" + files.back());
    EXPECT_GT(avi.frames, 10) << "no video from the capture-only board";
    EXPECT_EQ(avi.width, 640);
}
