// The real Vireska.exe carries out reservations under a clock that the test
// moves. program.sh runs this program in a copy of the test prefix whose Wine
// processes all take their time offset from one file (FAKETIME_TIMESTAMP_FILE);
// rewriting that file moves the clock of every one of them at once. The
// reservation is entered through the program's own dialog, and what the
// program did is read from its title, from the picture it shows and from the
// files it records, read by ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include "Categories.h"
#include "PictureTag.h"
#include "RecordingKit.h"
#include "RsrvDriver.h"
#include "compressors/CompressorIds.h"
#include <uuids.h>
#include "settings/CMenu.h"
#include "support/DebugOutputReader.h"
#include "support/DialogAnswerer.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace testsupport;
using namespace rsrvtest;

namespace {

// Unix seconds from a FILETIME.
long long UnixSeconds(const FILETIME& ft)
{
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    return static_cast<long long>(u.QuadPart / 10000000ULL) - 11644473600LL;
}

// The clock of the prefix: one line "+N", N seconds from the real clock.
class MovableClock {
public:
    MovableClock()
    {
        char unix[MAX_PATH] = {};
        if (!GetEnvironmentVariableA("FAKETIME_TIMESTAMP_FILE", unix, MAX_PATH)) return;
        path_ = std::string("Z:") + unix;
        for (char& c : path_)
            if (c == '/') c = '\\';
        offset_ = std::atoll(ReadText(path_).c_str());
    }
    bool Usable() const { return !path_.empty(); }

    // Local time from now on; seconds go on from there.
    void Set(int year, int month, int day, int hour, int minute, int second)
    {
        Move(year, month, day, hour, minute, second);
    }
    // As Set, then tells the window, as the system tells every top-level
    // window when its clock is set.
    void SetAndTell(HWND hwnd, int year, int month, int day, int hour, int minute, int second)
    {
        Move(year, month, day, hour, minute, second);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(hwnd, WM_TIMECHANGE, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    }

private:
    void Move(int year, int month, int day, int hour, int minute, int second)
    {
        SYSTEMTIME local = {}, utc = {};
        local.wYear = static_cast<WORD>(year);
        local.wMonth = static_cast<WORD>(month);
        local.wDay = static_cast<WORD>(day);
        local.wHour = static_cast<WORD>(hour);
        local.wMinute = static_cast<WORD>(minute);
        local.wSecond = static_cast<WORD>(second);
        TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc);
        FILETIME want, faked;
        SystemTimeToFileTime(&utc, &want);
        GetSystemTimeAsFileTime(&faked);  // this process runs under the same clock
        const long long real = UnixSeconds(faked) - offset_;
        offset_ = UnixSeconds(want) - real;
        // Replaced by a rename, so no reader sees half a line.
        const std::string temp = path_ + ".new";
        WriteText(temp, "+" + std::to_string(offset_) + "\n");
        MoveFileExA(temp.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }

    std::string path_;
    long long offset_ = 0;
};

std::wstring Title(HWND hwnd)
{
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return text;
}

bool Recording(HWND hwnd)
{
    return Title(hwnd).find(L"録画中") != std::wstring::npos;
}

// The board's 480i picture (640 x 480), shown at x1.
constexpr int SourceWidth = 640, SourceHeight = 480;

// The channel the file's first frame carries.
int RecordedChannel(const std::string& file)
{
    picture::PatternTag tag;
    return reckit::FileFrameTag(file, 0, SourceWidth, SourceHeight, &tag) ? tag.channel : -1;
}

int ShownChannel(HWND hwnd)
{
    picture::PatternTag tag;
    if (!interaction::ReadTagFromScreen(Screenshot::OfClient(hwnd), SourceWidth, SourceHeight, &tag))
        return -1;
    return tag.channel;
}

class ProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clock = new MovableClock;
        if (!clock->Usable()) return;
        debugOutput = new DebugOutputReader;  // this prefix runs nothing else
        dir = new TempDir;
        recordings = new reckit::RecFolder;
        WriteText(dir->File("Setting.ini"),
                  "[Main]\r\nChannel=3\r\n[Menu]\r\nResolution=4004\r\nSize=8002\r\nRecPath=" +
                      recordings->Path() + "\r\nPicPath=" + dir->File("no such folder") + "\r\n");
        // Timer 1 starts with the window: its ticks come 20 s apart from then on.
        clock->Set(2031, 5, 6, 7, 0, 0);
        app = new ProgramDriver;
        if (!app->Start(BinPath("Vireska.exe"), dir->Path())) return;
        hwnd = app->WaitForWindow();
        WaitForPicture(hwnd);
    }
    static void TearDownTestSuite()
    {
        CloseProgram();
        delete app;
        delete recordings;
        delete dir;
        delete clock;
        delete debugOutput;
    }
    void SetUp() override
    {
        ASSERT_TRUE(clock->Usable()) << "run through program.sh, which moves the clock";
        ASSERT_NE(hwnd, nullptr);
    }

    // Closes the program, answering yes when it asks because a reservation is
    // still waiting (a case may leave one).
    static void CloseProgram()
    {
        if (!app) return;
        if (IsWindow(hwnd)) PostMessageA(hwnd, WM_CLOSE, 0, 0);
        HWND box = nullptr;
        WaitFor([&] { return app->WaitForExit(0) != -1 || (box = FindMessageBox(app->Pid())) != nullptr; },
                Ceiling);
        if (box) testsupport::AnswerBox(box, IDYES);
        app->WaitForExit(Ceiling);
    }

    // Enters e through the program's dialog.
    static void Reserve(const Entry& e)
    {
        PostMessageA(hwnd, WM_COMMAND, Cmd::RsrvNew, 0);
        // Entered once the dialog waits in its modal loop, its lists filled.
        HWND dialog = WaitForDialog(app->Pid(), "録画予約");
        ASSERT_NE(dialog, nullptr) << "no dialog 録画予約 idle in its loop within " << Ceiling / 1000 << " s";
        WriteEntry(dialog, e);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, Ceiling))
            << "the dialog refused " << ItemText(e);
    }

    // Waits for a tick of timer 1 to bring the recording state; false after a
    // whole period of the timer without it. *when: the tick count it came at.
    static bool NextTickMakes(bool recording, DWORD* when = nullptr)
    {
        const bool came = WaitFor([&] { return Recording(hwnd) == recording; }, 25000);
        if (when) *when = GetTickCount();
        return came;
    }

    // The one recording made since the folder held `before` files.
    static std::string OnlyNewRecording(size_t before)
    {
        const std::vector<std::string> names = recordings->Recordings();
        if (names.size() != before + 1) return "";
        return names.back();
    }

    // The size of the one recording made since the folder held `before` files.
    static ULONGLONG NewRecordingBytes(size_t before)
    {
        const std::string name = OnlyNewRecording(before);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (name.empty() ||
            !GetFileAttributesExA((recordings->Path() + "\\" + name).c_str(), GetFileExInfoStandard, &data))
            return 0;
        return (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    // The file is read, carries the channel and lasts about as long as the
    // program recorded between the two ticks.
    static void ExpectRecording(const std::string& name, int channel, DWORD started, DWORD stopped)
    {
        SCOPED_TRACE(name);
        const std::string file = recordings->Path() + "\\" + name;
        const reckit::AviInfo info = reckit::ProbeAvi(file);
        ASSERT_TRUE(info.read);
        EXPECT_EQ(info.width, SourceWidth);
        EXPECT_EQ(info.height, SourceHeight);
        const double seconds = (stopped - started) / 1000.0;
        std::printf("%s: %.2f s in the file, %.2f s from the start to the stop\n", name.c_str(),
                    info.videoSeconds, seconds);
        // Never longer than the program recorded; a loaded machine may drop
        // frames, which shortens the file, so the low bound is loose.
        EXPECT_LE(info.videoSeconds, seconds + 1.5);
        EXPECT_GE(info.videoSeconds, seconds / 2);
        EXPECT_GT(info.frames, 0);
        EXPECT_EQ(RecordedChannel(file), channel);
    }

    static MovableClock* clock;
    static DebugOutputReader* debugOutput;
    static TempDir* dir;
    static reckit::RecFolder* recordings;
    static ProgramDriver* app;
    static HWND hwnd;
};

MovableClock* ProgramTest::clock = nullptr;
DebugOutputReader* ProgramTest::debugOutput = nullptr;
TempDir* ProgramTest::dir = nullptr;
reckit::RecFolder* ProgramTest::recordings = nullptr;
ProgramDriver* ProgramTest::app = nullptr;
HWND ProgramTest::hwnd = nullptr;

// Milliseconds of the local clock (the moved one) since the minute began.
long MsIntoMinute(int hour, int minute)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return ((t.wHour - hour) * 60 + t.wMinute - minute) * 60000L + t.wSecond * 1000L + t.wMilliseconds;
}

// Year offset 31: 6 May 2031.
Entry May6(int h1, int m1, int h2, int m2, int ch)
{
    return {{31, 5, 6, h1, m1}, {31, 5, 6, h2, m2}, ch};
}

}  // namespace

TEST_F(ProgramTest, AReservationTunesItsChannelRecordsAndStops)
{
    ASSERT_EQ(ShownChannel(hwnd), 3);
    clock->Set(2031, 5, 6, 7, 2, 0);
    Reserve(May6(7, 5, 7, 10, 17));

    const size_t before = recordings->Recordings().size();
    clock->Set(2031, 5, 6, 7, 5, 0);
    DWORD started = 0, stopped = 0;
    ASSERT_TRUE(NextTickMakes(true, &started)) << "the reservation started";
    EXPECT_EQ(Title(hwnd), L"Vireska\u300017ch\u3000録画中");
    EXPECT_TRUE(WaitFor([] { return ShownChannel(hwnd) == 17; }, Ceiling))
        << "the board's picture shows the channel";
    Screenshot::OfClient(hwnd).Save("reservation-recording");

    clock->Set(2031, 5, 6, 7, 10, 0);
    ASSERT_TRUE(NextTickMakes(false, &stopped)) << "the reservation ended";
    EXPECT_EQ(Title(hwnd), L"Vireska\u300017ch");

    // Named after the minute of its start, on the moved clock.
    const std::string name = OnlyNewRecording(before);
    ASSERT_EQ(name.rfind("Cap203105060705", 0), 0u) << name;
    ExpectRecording(name, 17, started, stopped);
}

TEST_F(ProgramTest, AUserRecordingHoldsAReservationThatComesDue)
{
    clock->Set(2031, 5, 6, 8, 2, 0);
    Reserve(May6(8, 5, 8, 10, 41));
    const size_t before = recordings->Recordings().size();
    const int userChannel = ShownChannel(hwnd);
    ASSERT_NE(userChannel, 41);
    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
    ASSERT_TRUE(WaitFor([] { return Recording(hwnd); }, Ceiling));
    const std::wstring userTitle = Title(hwnd);

    // Its start minute comes and goes (a whole period of timer 1) while the
    // user records: neither started nor taken for the end of this recording.
    clock->Set(2031, 5, 6, 8, 5, 0);
    EXPECT_FALSE(WaitFor([&] { return Title(hwnd) != userTitle; }, 22000));
    clock->Set(2031, 5, 6, 8, 6, 0);
    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
    ASSERT_TRUE(WaitFor([] { return !Recording(hwnd); }, Ceiling));

    // Afterwards it has expired: the next tick drops it and says so, naming it.
    HWND box = app->WaitForMessageBox(25000);
    ASSERT_NE(box, nullptr) << "the dropped reservation is reported";
    EXPECT_NE(MessageBoxText(box).find("08：05"), std::string::npos) << MessageBoxText(box);
    EXPECT_NE(MessageBoxText(box).find("41ch"), std::string::npos) << MessageBoxText(box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }, 5000));
    EXPECT_FALSE(WaitFor([] { return Recording(hwnd); }, 22000)) << "no tick starts it";
    EXPECT_EQ(ShownChannel(hwnd), userChannel);
    // The user's recording is the only one, on the channel it began with.
    const std::string name = OnlyNewRecording(before);
    ASSERT_NE(name, "");
    EXPECT_EQ(RecordedChannel(recordings->Path() + "\\" + name), userChannel);
}

TEST_F(ProgramTest, AnEndMinuteWithoutACheckStillEndsTheRecording)
{
    clock->Set(2031, 5, 6, 9, 2, 0);
    Reserve(May6(9, 5, 9, 10, 5));
    const size_t before = recordings->Recordings().size();
    clock->Set(2031, 5, 6, 9, 5, 0);
    DWORD started = 0, stopped = 0;
    ASSERT_TRUE(NextTickMakes(true, &started));
    EXPECT_TRUE(WaitFor([] { return ShownChannel(hwnd) == 5; }, Ceiling));

    // The clock skips the whole end minute 9:10.
    clock->Set(2031, 5, 6, 9, 11, 0);
    ASSERT_TRUE(NextTickMakes(false, &stopped));
    const std::string name = OnlyNewRecording(before);
    ASSERT_NE(name, "");
    ExpectRecording(name, 5, started, stopped);
}

// The recording starts and ends within a second of its minutes, whatever the
// phase of the 20-second check: the start after the clock was set 10 s before
// it, the end with the clock running into it on its own. The start is read
// from the file's name (the seconds of its start), the end from the clock when
// the title loses "録画中".
TEST_F(ProgramTest, AReservationStartsAndEndsWithinASecondOfItsMinutes)
{
    clock->Set(2031, 5, 6, 10, 2, 0);
    Reserve(May6(10, 5, 10, 10, 23));
    const size_t before = recordings->Recordings().size();
    clock->SetAndTell(hwnd, 2031, 5, 6, 10, 4, 50);
    DWORD started = 0, stopped = 0;
    ASSERT_TRUE(NextTickMakes(true, &started));
    const long startSeen = MsIntoMinute(10, 5);
    const std::string name = OnlyNewRecording(before);
    std::printf("start: %s, title at %ld ms into the minute\n", name.c_str(), startSeen);
    EXPECT_EQ(name.rfind("Cap20310506100500", 0), 0u) << "started within a second after 10:05: " << name;

    // 25 s before the end: a tick of timer 1 falls in the 20 s before the minute.
    clock->Set(2031, 5, 6, 10, 9, 35);
    long endSeen = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Recording(hwnd)) return false;
            endSeen = MsIntoMinute(10, 10);
            return true;
        },
        Ceiling))
        << "the recording did not end";
    stopped = GetTickCount();
    std::printf("end: title at %ld ms into the minute\n", endSeen);
    EXPECT_GE(endSeen, 0) << "not before its end minute";
    EXPECT_LT(endSeen, 1000);
    ExpectRecording(name, 23, started, stopped);
    EXPECT_EQ(recordings->Recordings().size(), before + 1) << "started once";
}

// A start that comes due while a modal loop of the program is open waits for
// it to close: a compressor's property frame (the filter cannot run while it is
// shown), and the message box of a still that failed, held past the start minute.
TEST_F(ProgramTest, AStartDueInsideAModalLoopWaitsForItToClose)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));  // for the category list
    const int mjpeg =
        cmptest::PositionOf(cmptest::CategoryNames(CLSID_VideoCompressorCategory), standins::MjpegFilterName);
    ASSERT_GT(mjpeg, 0);
    // Between the tests before and after, so the clock only goes forward.
    struct Case {
        const char* label;
        int command;  // opens the modal loop
        int startMinute, channel;
        int closeMinute;  // the minute at which the loop is closed
    } cases[] = {
        {"compressor property frame", Cmd::VideoCmpNone + mjpeg, 25, 23, 25},
        {"still failure box", Cmd::Still, 45, 29, 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int start = c.startMinute, end = c.startMinute + 5;
        clock->Set(2031, 5, 6, 10, start - 3, 0);
        Reserve(May6(10, start, 10, end, c.channel));
        const size_t before = recordings->Recordings().size();
        PostMessageA(hwnd, WM_COMMAND, c.command, 0);
        HWND loop = app->WaitForMessageBox();
        ASSERT_NE(loop, nullptr);
        clock->Set(2031, 5, 6, 10, start, 0);
        // A span of a whole period of timer 1: no start may come in it.
        EXPECT_FALSE(WaitFor([] { return Recording(hwnd); }, 22000)) << "a start inside the loop";
        clock->Set(2031, 5, 6, 10, c.closeMinute, 0);
        PostMessageA(loop, WM_COMMAND, IDCANCEL, 0);
        DWORD started = 0, stopped = 0;
        ASSERT_TRUE(WaitFor([] { return Recording(hwnd); }, Ceiling)) << "it starts once the loop has closed";
        started = GetTickCount();
        EXPECT_EQ(Title(hwnd), L"Vireska\u3000" + std::to_wstring(c.channel) + L"ch\u3000録画中");
        // The end minute only once a frame is in the file: a tick the loop held
        // may still come right after the start and would end it at once.
        ASSERT_TRUE(
            WaitFor([&] { return NewRecordingBytes(before) > 2 * SourceWidth * SourceHeight * 2; }, Ceiling))
            << "no frame in the file";
        clock->Set(2031, 5, 6, 10, end, 0);
        ASSERT_TRUE(NextTickMakes(false, &stopped));
        const std::string name = OnlyNewRecording(before);
        ASSERT_NE(name, "");
        char minute[32];
        std::snprintf(minute, sizeof minute, "Cap2031050610%02d", c.closeMinute);
        EXPECT_EQ(name.rfind(minute, 0), 0u) << name;
        ExpectRecording(name, c.channel, started, stopped);
        PostMessageA(hwnd, WM_COMMAND, Cmd::VideoCmpNone, 0);
    }
}

// Wine's waitable timers cannot wake a machine (the set succeeds with
// ERROR_TIMER_RESUME_IGNORED): the program says so once in its trace, however
// often it arms the timer, and still records (the tests above). Two
// reservations of its own, the second the earlier, arm it twice, so the case
// also holds alone; they are left waiting, so it comes after the cases that
// need the list to themselves.
TEST_F(ProgramTest, ASystemThatCannotWakeLeavesOneTrace)
{
    Reserve(May6(23, 20, 23, 30, 2));
    Reserve(May6(23, 0, 23, 10, 2));  // earlier: the timer is set again
    const auto mentions = [] {
        int count = 0;
        for (const std::string& line : debugOutput->Lines(app->Pid()))
            count += line.find("cannot wake from sleep") != std::string::npos;
        return count;
    };
    EXPECT_TRUE(WaitFor([&] { return mentions() > 0; }, Ceiling))
        << "no trace that the system cannot wake within " << Ceiling / 1000 << " s";
    EXPECT_EQ(mentions(), 1);
}

// Last: Yes to the close question ends the program with a reservation waiting.
TEST_F(ProgramTest, YesToTheCloseQuestionEndsTheProgramWithAReservationWaiting)
{
    clock->Set(2031, 5, 6, 11, 2, 0);
    Reserve(May6(11, 30, 11, 35, 8));
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    HWND box = app->WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(MessageBoxText(box).find("予約が残っていますが終了しますか？"), std::string::npos);
    EXPECT_TRUE(testsupport::AnswerBox(box, IDYES));
    EXPECT_TRUE(WaitFor([] { return !IsWindow(hwnd); }, Ceiling)) << "the window did not close";
    EXPECT_EQ(app->WaitForExit(Ceiling), 0) << "-1: still running after " << Ceiling / 1000 << " s";
}
