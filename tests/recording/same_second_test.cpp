// Files made within one second, with the wall clock frozen (same_second.sh runs
// this under faketime in a copy of the test prefix): two recordings and two
// stills get names of their own and are all whole, a file already there under a
// recording's name is left as it was, and the writer's idle target keeps no
// stale tail of a larger file (the File Writer stand-in leaves one, as Windows'
// does, unless told to overwrite).
#include <gtest/gtest.h>
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "RecordingKit.h"
#include "graph/CFilterGraph.h"
#include "recording/CRec.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace testsupport;

namespace {

reckit::RecFolder& Folder()
{
    static reckit::RecFolder folder;
    return folder;
}

ProgramDriver& App()
{
    static ProgramDriver* app = &ProgramDriver::StartInProcess(
        {{"Setting.ini", "[Menu]\r\nSize=8002\r\nPicFmt=23000\r\nRecPath=" + Folder().Path() +
                             "\r\nPicPath=" + Folder().Path() + "\r\n"}});
    return *app;
}

std::string Stamp()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char s[32];
    std::snprintf(s, sizeof s, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return s;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Junk(const std::string& path, size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, '\xEE');
}

void RecordSomeFrames()
{
    SendMessageA(App().Window(), WM_COMMAND, Cmd::RecStart, 0);
    ASSERT_EQ(TheMenu->RecState, Cmd::RecStop);
    EXPECT_TRUE(App().WaitFor(
        [] {
            int recorded = -1, dropped = -1;
            TheGraph.pRec->GetFrameCounts(recorded, dropped);
            return recorded > 15;
        },
        Ceiling));
    SendMessageA(App().Window(), WM_COMMAND, Cmd::RecStop, 0);
}

}  // namespace

TEST(SameSecond, TwoRecordingsAndTwoStillsGetNamesOfTheirOwnAndNothingIsOverwritten)
{
    const std::string second = Stamp();
    ASSERT_EQ(App().Window() != nullptr, true);
    ASSERT_EQ(Stamp(), second) << "run through same_second.sh, which freezes the clock";

    // Already there: a larger file under the first recording's name, and a
    // larger idle target from some earlier run.
    const std::string taken = Folder().Path() + "\\Cap" + second + ".avi";
    Junk(taken, 3 << 20);
    const std::string tmp = App().Dir().File("Vireska.tmp");
    Junk(tmp, 3 << 20);

    RecordSomeFrames();
    RecordSomeFrames();
    SendMessageA(App().Window(), WM_COMMAND, Cmd::Still, 0);
    SendMessageA(App().Window(), WM_COMMAND, Cmd::Still, 0);
    ASSERT_EQ(Stamp(), second);

    EXPECT_EQ(Bytes(taken), std::string(3 << 20, '\xEE')) << "the file that was there is untouched";
    const std::string a = Folder().Path() + "\\Cap" + second + "_2.avi";
    const std::string b = Folder().Path() + "\\Cap" + second + "_3.avi";
    for (const std::string& file : {a, b}) {
        SCOPED_TRACE(file);
        const reckit::AviInfo info = reckit::ProbeAvi(file);
        EXPECT_TRUE(info.read);
        EXPECT_GT(info.frames, 10);
    }
    EXPECT_NE(Bytes(a), Bytes(b));

    const std::string p = Folder().Path() + "\\Pic" + second + ".bmp";
    const std::string q = Folder().Path() + "\\Pic" + second + "_2.bmp";
    for (const std::string& file : {p, q}) {
        SCOPED_TRACE(file);
        const std::string bmp = Bytes(file);
        ASSERT_GT(bmp.size(), 54u);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
    }
    EXPECT_NE(Bytes(p), Bytes(q)) << "two frames, two files";

    EXPECT_LT(FileSize(tmp), 3 << 20) << "the idle target kept the tail of the larger file";
}
