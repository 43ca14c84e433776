// The start-up repair of the real program: one question, the repair of exactly
// the unfinished recordings of RecPath, and the message that follows.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "AviFixtures.h"
#include "AviRepair.h"
#include "support/DialogAnswerer.h"
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"
#include "settings/CMenu.h"

using namespace testsupport;
using namespace avitest;
using avirepair::AviRepair;

namespace {

std::string FullPath(const std::string& path)
{
    char full[MAX_PATH];
    GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// The recordings go into a folder of their own, named in Setting.ini.
std::string UseRecordingFolder(const TempDir& dir)
{
    const std::string folder = FullPath(dir.File("rec"));
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nRecPath=" + folder + "\r\n");
    return folder;
}

void RemoveFolder(const std::string& folder)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((folder + "\\" + fd.cFileName).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

std::vector<uint8_t> Bytes(const std::string& path)
{
    const std::string s = ReadText(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void Put(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteText(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& b, uint64_t length)
{
    return std::vector<uint8_t>(b.begin(), b.begin() + length);
}

// The description the program writes beside a recording it starts.
void Describe(const std::string& recording, const CraftOptions& options)
{
    WriteText(recording + ".info", DescribeCrafted(options).Text());
}

std::vector<uint8_t> ZeroHeader(const CraftedAvi& a, std::vector<uint8_t> bytes)
{
    std::fill(bytes.begin(), bytes.begin() + a.chunks[0].pos, uint8_t(0));
    return bytes;
}

// The header of a multiplexer that writes it only at the end: RIFF and movie
// list with sizes of 0, JUNK where the header list will go.
std::vector<uint8_t> PlaceholderHeader(const CraftedAvi& a, std::vector<uint8_t> bytes)
{
    const uint64_t movi = a.chunks[0].pos - 12;
    std::fill(bytes.begin(), bytes.begin() + movi, uint8_t(0));
    std::memcpy(&bytes[0], "RIFF\0\0\0\0AVI JUNK", 16);
    avirepair::Put32(&bytes[16], uint32_t(movi - 20));
    avirepair::Put32(&bytes[movi + 4], 0);
    return bytes;
}

CraftOptions Parts()
{
    CraftOptions o;
    o.frames = 40;
    o.partLimit = 1500;
    return o;
}

// The longest text of the box's static controls: its message.
std::string MessageText(HWND box)
{
    std::string text;
    EnumChildWindows(
        box,
        [](HWND w, LPARAM p) -> BOOL {
            char cls[16] = {}, t[1024] = {};
            GetClassNameA(w, cls, sizeof cls);
            GetWindowTextA(w, t, sizeof t);
            auto* best = reinterpret_cast<std::string*>(p);
            if (lstrcmpiA(cls, "Static") == 0 && lstrlenA(t) > int(best->size())) *best = t;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Starts the program on dir, answers Yes to the repair question and returns the
// message that follows (empty when there was none).
std::string RepairAtStart(const TempDir& dir)
{
    ProgramDriver vireska;
    if (!vireska.Start(BinPath("Vireska.exe"), dir.Path())) return "<no start>";
    HWND question = WaitForMessageBox(vireska.Pid(), nullptr, Ceiling);
    if (!question || !AnswerBox(question, IDYES)) return "<no question>";
    HWND done = WaitForMessageBox(vireska.Pid(), question, Ceiling);
    const std::string text = done ? MessageText(done) : "";
    if (done) AnswerBox(done, IDOK);
    vireska.WaitForWindow();
    EXPECT_EQ(vireska.Close(), 0);
    return text;
}

}  // namespace

// Only recordings with a description are offered: a finished one loses a
// description a crash left, files without one (another program's, or a name
// that is no recording's) stay as they are, whatever their layout.
TEST(RepairAtStart, AsksOnceThenRepairsOnlyTheUnfinishedRecordings)
{
    TempDir dir;
    HideAllBoards(dir);
    const std::string folder = UseRecordingFolder(dir);
    const CraftedAvi single({}), parts(Parts());
    CraftOptions finishedOptions;
    finishedOptions.finish = true;

    const std::vector<uint8_t> cutInFrame = Cut(single.bytes, single.chunks[20].pos + 50);
    const std::vector<uint8_t> tornPartHeader = Cut(parts.bytes, parts.partPos[2] + 14);
    const std::vector<uint8_t> zeroHeader = ZeroHeader(single, cutInFrame);
    const std::vector<uint8_t> placeholder = PlaceholderHeader(single, cutInFrame);
    const int framesA = single.FramesBefore(cutInFrame.size()),
              framesB = parts.FramesBefore(tornPartHeader.size());
    const std::string text = "no recording\r\n";
    // A finished file of another multiplexer, with bytes behind its last part.
    std::vector<uint8_t> trailer = CraftedAvi(finishedOptions).bytes;
    trailer.insert(trailer.end(), 4096, uint8_t(0));
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool described, repaired;
        int frames;
        bool descriptionStays;
    } files[] = {
        {"Cap20260101000000.avi", cutInFrame, true, true, framesA, false},
        {"Cap20260101000001.avi", tornPartHeader, true, true, framesB, false},
        {"Cap20260101000002.avi", CraftedAvi(finishedOptions).bytes, true, false, 0, false},
        {"Cap20260101000003.avi", {text.begin(), text.end()}, false, false, 0, false},
        {"Cap20260101000004.avi", zeroHeader, true, true, framesA, false},
        {"Cap20260101000005.avi", placeholder, true, true, framesA, false},
        {"Cap20260101000008.avi", cutInFrame, false, false, 0, false},
        {"Cap20260101000009.avi", trailer, false, false, 0, false},
        {"Rec20260101000004.avi", cutInFrame, true, false, 0, true},
        {"Cap2026010100000.avi", cutInFrame, true, false, 0, true},
        {"Cap20260101000006.AVI", cutInFrame, true, false, 0, true},
        {"Cap20260101000007.avi.bak", cutInFrame, true, false, 0, true},
    };
    int offered = 0, frames = 0;
    for (const auto& f : files) {
        Put(folder + "\\" + f.name, f.bytes);
        if (f.described)
            Describe(folder + "\\" + f.name, f.bytes == tornPartHeader ? Parts() : CraftOptions{});
        offered += f.repaired;
        frames += f.frames;
    }

    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND question = WaitForMessageBox(vireska.Pid(), nullptr, Ceiling);
    ASSERT_NE(question, nullptr) << "no question at start";
    const std::string asked = MessageText(question);
    EXPECT_TRUE(Contains(asked, std::to_string(offered) + " 個")) << asked;
    EXPECT_TRUE(Contains(asked, folder)) << asked;
    ASSERT_TRUE(AnswerBox(question, IDYES));

    HWND done = WaitForMessageBox(vireska.Pid(), question, Ceiling);
    ASSERT_NE(done, nullptr) << "no message after the repair";
    const std::string told = MessageText(done);
    EXPECT_TRUE(Contains(told, std::to_string(offered) + " 個のファイルを修復しました")) << told;
    EXPECT_TRUE(Contains(told, "合計 " + std::to_string(frames) + " フレーム")) << told;
    ASSERT_TRUE(AnswerBox(done, IDOK));
    ASSERT_NE(vireska.WaitForWindow(), nullptr);
    EXPECT_EQ(WaitForMessageBox(vireska.Pid(), done, 1000), nullptr) << "asked twice";
    EXPECT_EQ(vireska.Close(), 0);

    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = folder + "\\" + f.name;
        const std::vector<uint8_t> now = Bytes(path);
        EXPECT_FALSE(FileExists(path + ".keep"));
        EXPECT_EQ(FileExists(path + ".info"), f.descriptionStays) << "description";
        if (!f.repaired) {
            EXPECT_EQ(now, f.bytes);
            continue;
        }
        MemoryFile file(now);
        EXPECT_EQ(AviRepair::Inspect(file, nullptr), AviRepair::State::Finished);
        const IndexedFile read = ReadIndexes(now);
        EXPECT_TRUE(read.partsCoverFile);
        EXPECT_EQ(read.fault, "");
        EXPECT_EQ(read.superFrames.size(), size_t(f.frames));
    }

    // The next start has nothing to ask.
    ProgramDriver again;
    ASSERT_TRUE(again.Start(BinPath("Vireska.exe"), dir.Path()));
    ASSERT_NE(again.WaitForWindow(), nullptr);
    EXPECT_EQ(WaitForMessageBox(again.Pid(), nullptr, 3000), nullptr);
    EXPECT_EQ(again.Close(), 0);
    RemoveFolder(folder);
}

TEST(RepairAtStart, NoKeepsTheFilesAsTheyAre)
{
    TempDir dir;
    HideAllBoards(dir);
    const std::string folder = UseRecordingFolder(dir);
    const CraftedAvi crafted({});
    const std::vector<uint8_t> cut = Cut(crafted.bytes, crafted.chunks[11].pos + 30);
    Put(folder + "\\Cap20260101000000.avi", cut);
    Describe(folder + "\\Cap20260101000000.avi", {});

    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND question = WaitForMessageBox(vireska.Pid(), nullptr, Ceiling);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(Contains(MessageText(question), "1 個"));
    ASSERT_TRUE(AnswerBox(question, IDNO));
    ASSERT_NE(vireska.WaitForWindow(), nullptr);
    EXPECT_EQ(WaitForMessageBox(vireska.Pid(), question, 1500), nullptr) << "a message after No";
    EXPECT_EQ(vireska.Close(), 0);
    EXPECT_EQ(Bytes(folder + "\\Cap20260101000000.avi"), cut);
    RemoveFolder(folder);
}

// A repair killed while it wrote the header (the block it wrote spoilt) is
// completed by the next start: the file ends as an uninterrupted repair leaves it.
TEST(RepairAtStart, CompletesARepairThatWasCutOff)
{
    TempDir dir;
    HideAllBoards(dir);
    const std::string folder = UseRecordingFolder(dir);
    const CraftedAvi crafted(Parts());
    const std::vector<uint8_t> cut = Cut(crafted.bytes, crafted.chunks[crafted.chunks.size() - 5].pos + 99);
    MemoryFile reference(cut), referenceKeep;
    ASSERT_EQ(AviRepair::Repair(reference, referenceKeep).outcome, AviRepair::Outcome::Repaired);

    // Killed in the first header write, after the cut, the kept bytes and the new index.
    MemoryFile file(cut), keep;
    Crash crash{4, Tear::Blocks};
    CrashingFile crashingFile(file, crash), crashingKeep(keep, crash);
    ASSERT_NE(AviRepair::Repair(crashingFile, crashingKeep).outcome, AviRepair::Outcome::Repaired);
    ASSERT_NE(std::vector<uint8_t>(file.data.begin(), file.data.begin() + 4),
              (std::vector<uint8_t>{'R', 'I', 'F', 'F'}))
        << "the header block is not spoilt";
    Put(folder + "\\Cap20260101000000.avi", file.data);
    Put(folder + "\\Cap20260101000000.avi.keep", keep.data);
    Describe(folder + "\\Cap20260101000000.avi", Parts());

    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND question = WaitForMessageBox(vireska.Pid(), nullptr, Ceiling);
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(AnswerBox(question, IDYES));
    HWND done = WaitForMessageBox(vireska.Pid(), question, Ceiling);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(Contains(MessageText(done), "1 個のファイルを修復しました")) << MessageText(done);
    ASSERT_TRUE(AnswerBox(done, IDOK));
    ASSERT_NE(vireska.WaitForWindow(), nullptr);
    EXPECT_EQ(vireska.Close(), 0);
    EXPECT_EQ(Bytes(folder + "\\Cap20260101000000.avi"), reference.data);
    EXPECT_FALSE(FileExists(folder + "\\Cap20260101000000.avi.keep"));
    RemoveFolder(folder);
}

// A recording that opens for reading only (here a player holds it, sharing it
// for reading only; a read-only attribute does the same on Windows) with a
// repair cut off half-way: its kept bytes stay, and once it is writable again
// the next start finishes the repair.
TEST(RepairAtStart, AReadOnlyRecordingKeepsItsKeptBytesUntilItCanBeRepaired)
{
    TempDir dir;
    HideAllBoards(dir);
    const std::string folder = UseRecordingFolder(dir);
    const CraftedAvi crafted(Parts());
    const std::vector<uint8_t> cut = Cut(crafted.bytes, crafted.chunks[crafted.chunks.size() - 5].pos + 99);
    MemoryFile reference(cut), referenceKeep;
    ASSERT_EQ(AviRepair::Repair(reference, referenceKeep).outcome, AviRepair::Outcome::Repaired);
    MemoryFile file(cut), keep;
    Crash crash{4, Tear::Blocks};
    CrashingFile crashingFile(file, crash), crashingKeep(keep, crash);
    ASSERT_NE(AviRepair::Repair(crashingFile, crashingKeep).outcome, AviRepair::Outcome::Repaired);
    const std::string recording = folder + "\\Cap20260101000000.avi", kept = recording + ".keep";
    Put(recording, file.data);
    Put(kept, keep.data);
    Describe(recording, Parts());
    HANDLE player = CreateFileA(recording.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(player, INVALID_HANDLE_VALUE);

    EXPECT_TRUE(Contains(RepairAtStart(dir), "1 個のファイルは修復できませんでした"));
    CloseHandle(player);
    EXPECT_EQ(Bytes(recording), file.data);
    EXPECT_EQ(Bytes(kept), keep.data) << "the kept bytes went with a repair that never ran";

    EXPECT_TRUE(Contains(RepairAtStart(dir), "1 個のファイルを修復しました"));
    EXPECT_EQ(Bytes(recording), reference.data);
    EXPECT_FALSE(FileExists(kept));
    RemoveFolder(folder);
}

namespace {

// What a look at the program during its repair found.
struct Watch {
    unsigned pings = 0, unanswered = 0, pingsWhileShown = 0;
    DWORD slowestMs = 0;
    std::vector<std::string> texts;  // the progress window's text, each change
    bool mainEnabled = false;        // the main window took input while repairing
    bool posted = false;             // the command posted at the first look at the progress
};

std::string ControlText(HWND control)
{
    char text[512] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                             500, &length))
        return "";
    return text;
}

// The share shown after the last "　", as "42%"; -1 without one.
int ShownPercent(const std::string& text)
{
    const size_t sign = text.rfind('%');
    if (sign == std::string::npos) return -1;
    size_t from = sign;
    while (from > 0 && text[from - 1] >= '0' && text[from - 1] <= '9') --from;
    return from == sign ? -1 : std::atoi(text.substr(from, sign - from).c_str());
}

// From the answer to the question until the message that follows it: the main
// window is asked for a reply without a pause, and the progress window read.
Watch WatchTheRepair(DWORD pid, HWND main, HWND question, HWND& done)
{
    Watch w;
    for (done = nullptr; !done; done = FindMessageBox(pid, question)) {
        const DWORD sent = GetTickCount();
        DWORD_PTR reply = 0;
        const bool answered =
            SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 500, &reply) != 0;
        const DWORD took = GetTickCount() - sent;
        ++w.pings;
        w.unanswered += !answered || took >= 500;
        w.slowestMs = std::max(w.slowestMs, took);
        // Read before the progress window is looked for: the program lets its
        // window go before it enables the main one.
        const bool enabled = IsWindowEnabled(main) != FALSE;
        if (HWND progress = FindWindowA("VIRESKA_REPAIR", nullptr)) {
            w.mainEnabled |= enabled;
            // A command posted meanwhile is carried out once the repair ended.
            if (!w.posted) w.posted = PostMessageA(main, WM_COMMAND, Cmd::TopMost, 0) != FALSE;
            ++w.pingsWhileShown;
            const std::string text = ControlText(FindWindowExA(progress, nullptr, "Static", nullptr));
            if (!text.empty() && (w.texts.empty() || w.texts.back() != text)) w.texts.push_back(text);
        }
        Sleep(20);
    }
    return w;
}

}  // namespace

// A repair of a long recording (800,000 frames: seconds) runs while
// the window answers at once and a window shows which file of how many and how
// far into it; the main window takes no input until the repair has ended.
TEST(RepairAtStart, TheWindowAnswersAndShowsProgressWhileRepairing)
{
    TempDir dir;
    HideAllBoards(dir);
    const std::string folder = UseRecordingFolder(dir);
    CraftOptions longRecording;
    longRecording.frames = 800000;
    longRecording.audio = false;
    const CraftedAvi big(longRecording), small({});
    const std::vector<uint8_t> bigCut = Cut(big.bytes, big.bytes.size() - 100),
                               smallCut = Cut(small.bytes, small.chunks[20].pos + 50);
    Put(folder + "\\Cap20260101000000.avi", smallCut);
    Put(folder + "\\Cap20260101000001.avi", bigCut);
    Describe(folder + "\\Cap20260101000000.avi", {});
    Describe(folder + "\\Cap20260101000001.avi", longRecording);

    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND question = WaitForMessageBox(vireska.Pid(), nullptr, Ceiling);
    ASSERT_NE(question, nullptr);
    HWND main = vireska.WaitForWindow();
    ASSERT_NE(main, nullptr);
    const DWORD asked = GetTickCount();
    ASSERT_TRUE(AnswerBox(question, IDYES));
    HWND done = nullptr;
    const Watch w = WatchTheRepair(vireska.Pid(), main, question, done);
    const DWORD repairMs = GetTickCount() - asked;
    std::printf(
        "repair of %zu chunks (%zu bytes) and a small file: %lu ms; %u replies asked, %u late, slowest "
        "%lu ms; %zu progress texts\n",
        big.chunks.size(), bigCut.size(), repairMs, w.pings, w.unanswered, w.slowestMs, w.texts.size());

    EXPECT_GE(w.pingsWhileShown, 5u) << "too short a repair to show anything";
    EXPECT_EQ(w.unanswered, 0u) << "of " << w.pings;
    EXPECT_FALSE(w.mainEnabled) << "the main window took input while repairing";
    EXPECT_TRUE(w.posted);
    // The share of the long file grows, and is seen between its ends.
    std::vector<int> shares;
    for (const std::string& text : w.texts)
        if (Contains(text, "/ 2 個目") && Contains(text, "Cap20260101000001.avi"))
            shares.push_back(ShownPercent(text));
    ASSERT_GE(shares.size(), 3u) << (w.texts.empty() ? "no progress shown" : w.texts.back());
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_TRUE(std::any_of(shares.begin(), shares.end(), [](int s) { return s > 0 && s < 100; }));

    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(Contains(MessageText(done), "2 個のファイルを修復しました")) << MessageText(done);
    ASSERT_TRUE(AnswerBox(done, IDOK));
    EXPECT_EQ(FindWindowA("VIRESKA_REPAIR", nullptr), nullptr);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(vireska.Close(), 0);
    EXPECT_TRUE(Contains(ReadText(dir.File("Setting.ini")), "TopMost=8"))
        << "the command posted while repairing was lost";

    MemoryFile file(Bytes(folder + "\\Cap20260101000001.avi"));
    EXPECT_EQ(AviRepair::Inspect(file, nullptr), AviRepair::State::Finished);
    const IndexedFile read = ReadIndexes(file.data);
    EXPECT_EQ(read.fault, "");
    EXPECT_EQ(read.superFrames.size(), size_t(big.FramesBefore(bigCut.size())));
    RemoveFolder(folder);
}
