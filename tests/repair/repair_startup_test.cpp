// The start-up repair of the real program: one question, the repair of exactly
// the unfinished recordings of RecPath, and the message that follows.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "AviFixtures.h"
#include "AviRepair.h"
#include "support/DialogAnswerer.h"
#include "support/ProcessDriver.h"
#include "support/TestFiles.h"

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
    ProcessDriver vireska;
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
    const int framesA = single.FramesBefore(cutInFrame.size()),
              framesB = parts.FramesBefore(tornPartHeader.size());
    const std::string text = "no recording\r\n";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool repaired;
    } files[] = {
        {"Cap20260101000000.avi", cutInFrame, true},
        {"Cap20260101000001.avi", tornPartHeader, true},
        {"Cap20260101000002.avi", CraftedAvi(finishedOptions).bytes, false},
        {"Cap20260101000003.avi", {text.begin(), text.end()}, false},
        {"Rec20260101000004.avi", cutInFrame, false},
        {"Cap2026010100000.avi", cutInFrame, false},
        {"Cap20260101000006.AVI", cutInFrame, false},
        {"Cap20260101000007.avi.bak", cutInFrame, false},
    };
    for (const auto& f : files) Put(folder + "\\" + f.name, f.bytes);

    ProcessDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND question = WaitForMessageBox(vireska.Pid(), nullptr, Ceiling);
    ASSERT_NE(question, nullptr) << "no question at start";
    const std::string asked = MessageText(question);
    EXPECT_TRUE(Contains(asked, "2 個")) << asked;
    EXPECT_TRUE(Contains(asked, folder)) << asked;
    ASSERT_TRUE(AnswerBox(question, IDYES));

    HWND done = WaitForMessageBox(vireska.Pid(), question, Ceiling);
    ASSERT_NE(done, nullptr) << "no message after the repair";
    const std::string told = MessageText(done);
    EXPECT_TRUE(Contains(told, "2 個のファイルを修復しました")) << told;
    EXPECT_TRUE(Contains(told, "合計 " + std::to_string(framesA + framesB) + " フレーム")) << told;
    ASSERT_TRUE(AnswerBox(done, IDOK));
    ASSERT_NE(vireska.WaitForWindow(), nullptr);
    EXPECT_EQ(WaitForMessageBox(vireska.Pid(), done, 1000), nullptr) << "asked twice";
    EXPECT_EQ(vireska.Close(), 0);

    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> now = Bytes(folder + "\\" + f.name);
        EXPECT_FALSE(FileExists(folder + "\\" + f.name + ".keep"));
        if (!f.repaired) {
            EXPECT_EQ(now, f.bytes);
            continue;
        }
        MemoryFile file(now);
        EXPECT_EQ(AviRepair::Inspect(file, nullptr), AviRepair::State::Finished);
        const IndexedFile read = ReadIndexes(now);
        EXPECT_TRUE(read.partsCoverFile);
        EXPECT_EQ(read.fault, "");
        EXPECT_EQ(read.superFrames.size(), size_t(f.bytes == cutInFrame ? framesA : framesB));
    }

    // The next start has nothing to ask.
    ProcessDriver again;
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

    ProcessDriver vireska;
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

    ProcessDriver vireska;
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
