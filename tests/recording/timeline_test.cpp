// Recordings of the real Vireska.exe with the rig's lip-sync markers on, with and
// without frames dropped by the board: the picture keeps its place against the
// sound (empty chunks for the dropped frames), as ffprobe and the lip-sync
// checker read the file.
#include <gtest/gtest.h>
#include "LipSyncCheck.h"
#include "PictureTag.h"
#include "RecordingKit.h"
#include "settings/CMenu.h"
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;
using reckit::RecFolder;

namespace {

constexpr double FrameTime = 1001.0 / 30000;  // the program's default 480i format

const wchar_t* const RigKey = L"Software\\Vireska\\TestRig";

void SetRig(const wchar_t* name, DWORD value)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, RigKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

bool RigHas(const wchar_t* name)
{
    DWORD size = 0;
    return RegGetValueW(HKEY_CURRENT_USER, RigKey, name, RRF_RT_ANY, nullptr, nullptr, &size) ==
           ERROR_SUCCESS;
}

void ClearRig(const wchar_t* name)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RigKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

bool Recording(HWND hwnd)
{
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return std::wstring(text).find(L"録画中") != std::wstring::npos;
}

uint64_t RecordingBytes(const RecFolder& folder)
{
    const auto files = folder.Recordings();
    return files.empty() ? 0 : FileSize(folder.Path() + "\\" + files.back());
}

// Video packets of the file as ffprobe lists them: presentation time and size.
struct Packet {
    double pts = 0;
    long size = 0;
};
std::vector<Packet> VideoPackets(const std::string& file)
{
    std::istringstream lines(
        reckit::RunUnix("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size "
                        "-of csv=p=0 '" +
                        reckit::UnixPath(file) + "'"));
    std::vector<Packet> packets;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        packets.push_back({std::atof(line.c_str()), std::atol(line.c_str() + comma + 1)});
    }
    return packets;
}

// The board's counter on the frame ffmpeg shows at pts (seconds).
long CounterAt(const std::string& file, double pts)
{
    char raw[MAX_PATH], dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "frm", 0, raw);
    char filter[96];
    snprintf(filter, sizeof filter, "select=gte(t\\,%.4f)", pts - 0.001);
    reckit::RunUnix("ffmpeg -v error -y -i '" + reckit::UnixPath(file) + "' -vf '" + filter +
                    "' -frames:v 1 -f rawvideo -pix_fmt uyvy422 '" + reckit::UnixPath(raw) + "'");
    FILE* in = fopen(raw, "rb");
    std::vector<uint8_t> bytes(640 * 480 * 2);
    const size_t got = in ? fread(bytes.data(), 1, bytes.size(), in) : 0;
    if (in) fclose(in);
    DeleteFileA(raw);
    picture::PatternTag tag;
    if (got != bytes.size() || !picture::ReadPatternTag(bytes.data(), 640 * 2, 640, 480, &tag)) return -1;
    return static_cast<long>(tag.frame);
}

class RecordingTimeline : public testing::TestWithParam<int> {
protected:
    // The markers on; the sound delivered as a sound card delivers it.
    void SetUp() override
    {
        SetRig(L"SyncMarks", 1);
        SetRig(L"AudioAsCard", 1);
    }
    void TearDown() override
    {
        ClearRig(L"SyncMarks");
        ClearRig(L"AudioAsCard");
        ClearRig(L"InjectDrops");
    }
};

}  // namespace

TEST_P(RecordingTimeline, PictureAndSoundStayTogether)
{
    const int drops = GetParam();
    TempDir dir;
    RecFolder folder;
    ProgramDriver app;
    WaitFor([] { return !ProgramRunning(); }, 10000);
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nRecPath=" + folder.Path() + "\r\n");
    ASSERT_TRUE(app.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = app.WaitForWindow();
    ASSERT_TRUE(hwnd && WaitForPicture(hwnd, 20000));
    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
    ASSERT_TRUE(WaitFor([&] { return Recording(hwnd); }, testsupport::Ceiling));
    // Seconds of picture in the file: 640 x 480 UYVY at 29.97 fps.
    const uint64_t second = 30 * 640 * 480 * 2;
    ASSERT_TRUE(WaitFor([&] { return RecordingBytes(folder) > 3 * second; }, testsupport::Ceiling));
    if (drops) {
        SetRig(L"InjectDrops", DWORD(drops));
        ASSERT_TRUE(WaitFor([] { return !RigHas(L"InjectDrops"); }, testsupport::Ceiling))
            << "the board never took the drops";
        const uint64_t at = RecordingBytes(folder);
        ASSERT_TRUE(WaitFor([&] { return RecordingBytes(folder) > at + 3 * second; }, testsupport::Ceiling));
    } else {
        ASSERT_TRUE(WaitFor([&] { return RecordingBytes(folder) > 6 * second; }, testsupport::Ceiling));
    }
    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
    ASSERT_TRUE(WaitFor([&] { return !Recording(hwnd); }, testsupport::Ceiling));
    ASSERT_EQ(app.Close(), 0);
    const auto files = folder.Recordings();
    ASSERT_EQ(files.size(), 1u);
    const std::string file = folder.Path() + "\\" + files[0];

    // The checker: markers paired at the start, the middle and the end, each
    // within a frame; one empty chunk per dropped frame; both streams end together.
    lipsync::StdioFile avi(file);
    ASSERT_TRUE(avi.Open());
    const lipsync::Report sync = lipsync::Check(avi);
    ASSERT_EQ(sync.error, "");
    SCOPED_TRACE(lipsync::Describe(sync));
    EXPECT_EQ(sync.emptyFrames, uint64_t(drops));
    ASSERT_GE(sync.pairs.size(), 5u) << "markers missing";
    EXPECT_EQ(sync.unpairedMarks, 0u);
    for (const lipsync::Pair* p : {sync.Start(), sync.Middle(), sync.End()})
        EXPECT_LE(std::fabs(p->Offset()), FrameTime) << "at " << p->video << " s";
    EXPECT_LE(std::fabs(sync.WorstOffset()), FrameTime);
    EXPECT_LE(std::fabs(sync.soundEnd - sync.videoEnd), FrameTime);

    // As ffprobe reads it (each stream from its first packet: the file's stream
    // starts are honoured there): the picture's span is the span of the board's
    // frames, dropped ones included, and the sound ends with it.
    const std::vector<Packet> packets = VideoPackets(file);
    ASSERT_GT(packets.size(), 100u);
    const double videoStart = packets.front().pts, videoEnd = packets.back().pts + FrameTime;
    const double audioStart = std::atof(reckit::RunUnix("ffprobe -v error -select_streams a:0 -show_entries "
                                                        "packet=pts_time -of csv=p=0 -read_intervals %+#1 '" +
                                                        reckit::UnixPath(file) + "'")
                                            .c_str());
    const reckit::AviInfo info = reckit::ProbeAvi(file);
    const double audioEnd = audioStart + info.audioSeconds;
    EXPECT_LE(std::fabs(audioEnd - videoEnd), FrameTime)
        << "picture ends " << videoEnd << ", sound " << audioEnd;
    const long first = CounterAt(file, packets.front().pts);
    const long last = CounterAt(file, packets.back().pts);
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    EXPECT_NEAR(videoEnd - videoStart, (last - first + 1) * FrameTime, FrameTime)
        << "the file's picture is shorter than the time the board recorded";

    // The frame after the gap is the board's next frame, at its place in time.
    size_t gap = 0;
    for (size_t i = 1; i < packets.size() && !gap; ++i)
        if (packets[i].size > 0 && packets[i].pts - packets[i - 1].pts > 1.5 * FrameTime) gap = i;
    for (size_t i = 1; i < packets.size() && !gap; ++i)
        if (packets[i - 1].size == 0 && packets[i].size > 0) gap = i;
    if (!drops) {
        EXPECT_EQ(gap, 0u) << "a gap at " << packets[gap].pts << " s without drops";
        return;
    }
    ASSERT_GT(gap, 0u) << "no gap in the picture";
    const long after = CounterAt(file, packets[gap].pts);
    EXPECT_EQ(after - first, std::lround((packets[gap].pts - packets.front().pts) / FrameTime))
        << "the frame after the gap is not at its time";
}

INSTANTIATE_TEST_SUITE_P(Drops, RecordingTimeline, testing::Values(0, 12));
