// Recordings that fail, in process through the program's own window procedure
// and graph: starts the program refuses because a step cannot be made (no
// multiplexer, a capture stream it will not take, a graph that does not run),
// a writer that fails in the middle, and the board unplugged and plugged back.
// The faults are the stand-ins' switches of the rig's key. Every case must end
// with the user told, the program idle and the preview moving.
#include <gtest/gtest.h>
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "PictureTag.h"
#include "RecordingKit.h"
#include "avirepair/AviRepair.h"
#include "graph/CFilterGraph.h"
#include "recording/CRec.h"
#include "recording/CRepairFile.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "standins/StandInsTestKit.h"
#include "support/DialogAnswerer.h"
#include "support/Screenshot.h"
#include <cstdio>
#include <string>

using namespace interaction;
using namespace testsupport;
using reckit::RecFolder;
using testsupport::Ceiling;
using testsupport::DialogAnswerer;

namespace {

class CleanRig : public testing::Environment {
public:
    void SetUp() override
    {
        kit::RigConfig::Clear();
        ASSERT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
    void TearDown() override { kit::RigConfig::Clear(); }
};
const auto* const cleanRig = testing::AddGlobalTestEnvironment(new CleanRig);

RecFolder& Folder()
{
    static RecFolder folder;
    return folder;
}

// 480i (640 x 480), shown at x1.
ProgramDriver& App()
{
    static ProgramDriver* app = &ProgramDriver::StartInProcess(
        {{"Setting.ini", "[Menu]\r\nSize=8002\r\nRecPath=" + Folder().Path() + "\r\n"}});
    return *app;
}

HWND Wnd()
{
    return App().Window();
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

long ScreenFrame()
{
    picture::PatternTag tag;
    if (!ReadTagFromScreen(Screenshot::OfClient(Wnd()), 640, 480, &tag)) return -1;
    return static_cast<long>(tag.frame);
}

// The board's frame counter on screen goes on within ms (a span for what must
// not happen; Ceiling for what must).
bool PictureMoves(DWORD ms = Ceiling)
{
    long first = -1;
    if (!App().WaitFor([&] { return (first = ScreenFrame()) >= 0; }, ms)) return false;
    return App().WaitFor([&] { return ScreenFrame() > first; }, ms);
}

// What a person sees once a recording has ended or was refused.
void ExpectIdle()
{
    EXPECT_FALSE(Recording());
    EXPECT_EQ(ItemText(Cmd::RecStart), "録画開始　　　　Ctrl+R");
    EXPECT_EQ(ItemText(Cmd::CounterRecorded), "<absent>");
    EXPECT_EQ(App().TitleW().find(L"録画中"), std::wstring::npos);
    EXPECT_TRUE(PictureMoves()) << "the preview moves again";
}

// The file as a player or the next start's repair sees it.
bool ReadableOrOfferedForRepair(const std::string& file)
{
    if (reckit::ProbeAvi(file).frames > 0) return true;
    CRepairFile f;
    return f.Open(file.c_str(), CRepairFile::Mode::Read) &&
           avirepair::AviRepair::Inspect(f, nullptr) == avirepair::AviRepair::State::Unfinished;
}

class Faults : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Wnd(), nullptr);
        ASSERT_TRUE(TheGraph.pGraph);
        ASSERT_FALSE(Recording());
    }
    void TearDown() override
    {
        kit::RigConfig::Clear();
        if (Recording()) SendMessageA(Wnd(), WM_COMMAND, Cmd::RecStop, 0);
    }
    // Starts with the menu command; returns the text of the message box the
    // program showed within ms (empty when none).
    static std::wstring StartAndAnswer(DWORD ms = Ceiling)
    {
        DialogAnswerer ok(DialogAnswerer::Press(IDOK));
        SendMessageA(Wnd(), WM_COMMAND, Cmd::RecStart, 0);
        App().WaitFor([&] { return ok.Answered(); }, ms);
        App().Pump(100);
        return ok.Message();
    }
};

}  // namespace

// In this order: the first needs a process in which no multiplexer was made yet.
TEST_F(Faults, EachRefusedStartReturnsToIdleWithAMessageAndALaterRecordingWorks)
{
    struct Case {
        const char* label;
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {
        {"no multiplexer", L"MuxRefuse", L"create"},
        {"a capture pin that refuses the multiplexer", L"TeeRefusesCapture", L"1"},
        {"Run fails", L"MuxRefuse", L"run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kit::RigConfig::Set(c.name, std::wstring(c.value));
        const std::wstring told = StartAndAnswer();
        EXPECT_EQ(told.rfind(L"録画を開始できませんでした", 0), 0u) << std::string(told.begin(), told.end());
        ExpectIdle();
        kit::RigConfig::Clear();
    }
    const size_t before = Folder().Recordings().size();
    // A span for what must not come: a message about the start.
    EXPECT_EQ(StartAndAnswer(1500), L"") << "a recording after the refusals starts without a word";
    EXPECT_TRUE(Recording());
    EXPECT_TRUE(App().WaitFor(
        [] {
            int recorded = -1, dropped = -1;
            TheGraph.pRec->GetFrameCounts(recorded, dropped);
            return recorded > 20;
        },
        Ceiling));
    SendMessageA(Wnd(), WM_COMMAND, Cmd::RecStop, 0);
    const std::vector<std::string> files = Folder().Recordings();
    ASSERT_GE(files.size(), before + 1);
    EXPECT_GT(reckit::ProbeAvi(Folder().Path() + "\\" + files.back()).frames, 10);
}

TEST_F(Faults, AWriteFailureStopsTheRecordingAndNamesTheFile)
{
    kit::RigConfig::Set(L"MuxFailAfterMB", DWORD(20));
    const std::wstring told = StartAndAnswer();
    EXPECT_NE(told.find(L"書き込めなくなった"), std::wstring::npos) << std::string(told.begin(), told.end());
    const std::string file = TheGraph.pRec->RecPath();
    EXPECT_NE(told.find(std::wstring(file.begin(), file.end())), std::wstring::npos) << "names the file";
    ExpectIdle();
    EXPECT_TRUE(ReadableOrOfferedForRepair(file)) << file;
}

TEST_F(Faults, UnpluggingStopsTheRecordingAndPluggingBackBringsThePreviewBack)
{
    {
        DialogAnswerer ok(DialogAnswerer::Press(IDOK));
        SendMessageA(Wnd(), WM_COMMAND, Cmd::RecStart, 0);
        ASSERT_TRUE(Recording());
        ASSERT_TRUE(PictureMoves());
        kit::RigConfig::Set(L"Unplug", DWORD(1));
        EXPECT_TRUE(App().WaitFor([&] { return ok.Answered(); }, Ceiling));
        App().Pump(100);
        EXPECT_NE(ok.Message().find(L"取り外された"), std::wstring::npos);
    }
    EXPECT_FALSE(Recording());
    EXPECT_TRUE(ReadableOrOfferedForRepair(TheGraph.pRec->RecPath()));
    EXPECT_FALSE(PictureMoves(1500)) << "no picture while the board is away (a span of 1.5 s)";

    kit::RigConfig::Set(L"Unplug", DWORD(0));
    const DWORD plugged = GetTickCount();
    EXPECT_TRUE(PictureMoves()) << "the preview comes back by itself";
    std::printf("picture moving again %lu ms after plugging back\n", GetTickCount() - plugged);
    EXPECT_FALSE(Recording()) << "the interrupted recording is not restarted";
}

TEST_F(Faults, UnpluggingWhilePreviewingTellsOnceAndTheWindowAnswers)
{
    ASSERT_TRUE(PictureMoves());
    int boxes = 0;
    {
        DialogAnswerer ok(DialogAnswerer::Press(IDOK));
        kit::RigConfig::Set(L"Unplug", DWORD(1));
        EXPECT_TRUE(App().WaitFor([&] { return ok.Answered(); }, Ceiling));
        App().Pump(100);
        boxes += ok.Answered();
        EXPECT_NE(ok.Message().find(L"取り外されました"), std::wstring::npos);
    }
    {
        DialogAnswerer again(DialogAnswerer::Press(IDOK));
        App().Pump(1000);  // a span of 1 s: a further message of the same loss would show now
        boxes += again.Answered();
    }
    EXPECT_EQ(boxes, 1);
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutA(Wnd(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result));
    kit::RigConfig::Set(L"Unplug", DWORD(0));
    EXPECT_TRUE(PictureMoves());
}
