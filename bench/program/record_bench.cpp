// A recording through the program's own window procedure and graph (as
// Vireska.exe runs them) with the stand-in board and the preview on:
//   record_figures.exe <resolution command> <seconds> [mjpeg]
// (mjpeg: through the stand-in Motion JPEG and IMA ADPCM compressors)
// prints the frames the board produced, the counters at the stop, what ffprobe
// finds in the file, the data rate, and the CPU the recording adds to the
// preview; the buffers the capture pins granted and what they cost; the stalls
// of the writes it saw (the file not growing for more than 200 ms); the lip sync
// from the rig's markers and the empty chunks of dropped frames. The file is
// deleted afterwards. RECORD_FOLDER (a Windows path) records into that
// folder instead of a temporary one (a volume that stalls).
#include "Categories.h"
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "LipSyncCheck.h"
#include "compressors/CompressorIds.h"
#include "RecordingKit.h"
#include "graph/CAudDev.h"
#include "graph/CFilterGraph.h"
#include "recording/CRec.h"
#include "settings/CMenu.h"
#include <uuids.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using testsupport::ProgramDriver;

namespace {

// CPU ticks (user + system) of this process, read from the Linux side, where
// Wine keeps every thread of it.
double CpuSeconds()
{
    std::ifstream in("Z:\\proc\\self\\stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t at = stat.rfind(')');
    if (at == std::string::npos) return 0;
    // After the name: field 3 (the state) onward; utime and stime are fields 14 and 15.
    std::istringstream fields(stat.substr(at + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (n == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return (utime + stime) / 100.0;  // USER_HZ on Linux
}

double PercentOfCore(double cpu0, double cpu1, DWORD ms)
{
    return (cpu1 - cpu0) * 100.0 / (ms / 1000.0);
}

void SetRig(const wchar_t* name, DWORD value)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vireska\\TestRig", 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    if (value)
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

uint64_t FileBytes(const std::string& folderPath)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folderPath + "\\Cap*.avi").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    FindClose(h);
    return (uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
}

// Watches the recording grow: a stall is a stretch of more than 200 ms in which
// the file did not grow.
class StallWatch {
public:
    explicit StallWatch(std::string folder) : folder_(std::move(folder))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~StallWatch() { Stop(); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<DWORD> stalls;  // ms each

private:
    void Run()
    {
        uint64_t last = 0;
        DWORD since = GetTickCount();
        while (!stop_) {
            Sleep(20);
            const uint64_t now = FileBytes(folder_);
            const DWORD t = GetTickCount();
            if (now != last) {
                if (last && t - since > 200) stalls.push_back(t - since);
                last = now;
                since = t;
            }
        }
    }
    std::string folder_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What an IAMBufferNegotiation pin granted, as "n x bytes".
ALLOCATOR_PROPERTIES Granted(IBaseFilter* device, const GUID& major)
{
    ALLOCATOR_PROPERTIES props{};
    ComPtr<IAMBufferNegotiation> negotiation;
    if (device &&
        SUCCEEDED(TheGraph.pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &major, device,
                                                   IID_IAMBufferNegotiation, negotiation.PutVoid())))
        negotiation->GetAllocatorProperties(&props);
    return props;
}

}  // namespace

int main(int argc, char** argv)
{
    const int resolution = argc > 1 ? std::atoi(argv[1]) : 4004;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const bool compressed = argc > 3 && std::string(argv[3]) == "mjpeg";
    const bool hd = resolution == 4001;
    const int width = hd ? 1920 : 640, height = hd ? 1080 : 480;
    reckit::RecFolder temporary;
    const char* given = std::getenv("RECORD_FOLDER");
    const std::string recPath = given && *given ? given : temporary.Path();
    // The lip-sync markers, and sound delivered as a sound card delivers it.
    SetRig(L"SyncMarks", 1);
    SetRig(L"AudioAsCard", 1);
    std::string compressors;
    if (compressed) {
        CoInitialize(nullptr);
        const int video = cmptest::PositionOf(cmptest::CategoryNames(CLSID_VideoCompressorCategory),
                                              standins::MjpegFilterName);
        const int audio = cmptest::PositionOf(cmptest::CategoryNames(CLSID_AudioCompressorCategory),
                                              standins::ImaAdpcmFilterName);
        if (!video || !audio) {
            std::printf("the stand-in compressors are not registered (scripts/register-all.sh)\n");
            return 1;
        }
        compressors = "VideoCmp=" + std::to_string(Cmd::VideoCmpNone + video) +
                      "\r\nAudCmp=" + std::to_string(Cmd::AudCmpNone + audio) + "\r\n";
    }
    ProgramDriver& app = ProgramDriver::StartInProcess(
        {{"Setting.ini", "[Menu]\r\nResolution=" + std::to_string(resolution) + "\r\nSize=8004\r\n" +
                             compressors + "RecPath=" + recPath + "\r\n"}});
    HWND hwnd = app.Window();
    app.Pump(5000);

    double cpu0 = CpuSeconds();
    DWORD t0 = GetTickCount();
    app.Pump(10000);
    const double previewCpu = PercentOfCore(cpu0, CpuSeconds(), GetTickCount() - t0);

    SendMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
    const ALLOCATOR_PROPERTIES video = Granted(TheGraph.CaptureFilter(), MEDIATYPE_Video);
    const ALLOCATOR_PROPERTIES sound =
        Granted(TheGraph.pAudDev ? TheGraph.pAudDev->ChosenFilter() : nullptr, MEDIATYPE_Audio);
    StallWatch watch(recPath);
    cpu0 = CpuSeconds();
    t0 = GetTickCount();
    app.Pump(seconds * 1000);
    int recorded = -1, dropped = -1;
    TheGraph.pRec->GetFrameCounts(recorded, dropped);
    const DWORD recordMs = GetTickCount() - t0;
    const double recordCpu = PercentOfCore(cpu0, CpuSeconds(), recordMs);
    watch.Stop();
    SendMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
    SetRig(L"SyncMarks", 0);
    SetRig(L"AudioAsCard", 0);

    WIN32_FIND_DATAA fd;
    HANDLE found = FindFirstFileA((recPath + "\\Cap*.avi").c_str(), &fd);
    if (found == INVALID_HANDLE_VALUE) {
        std::printf("%dx%d %d s: no file written\n", width, height, seconds);
        return 1;
    }
    FindClose(found);
    const std::string file = recPath + "\\" + fd.cFileName;
    WIN32_FILE_ATTRIBUTE_DATA fa = {};
    GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &fa);
    const double bytes = double((ULONGLONG(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow);
    const reckit::AviInfo avi = reckit::ProbeAvi(file);
    picture::PatternTag head, tail;
    const bool tags = reckit::FileFrameTag(file, 0, width, height, &head) &&
                      reckit::FileFrameTag(file, avi.frames - 1, width, height, &tail);
    const long produced = tags ? static_cast<long>(tail.frame - head.frame) + 1 : -1;

    std::printf("%dx%d %s, %d s recorded with the preview on\n", width, height,
                compressed ? "through the stand-in Motion JPEG and IMA ADPCM compressors" : "UYVY", seconds);
    std::printf("  board produced (first to last frame in the file) %ld frames\n", produced);
    std::printf("  counters at the stop: recorded %d, dropped %d\n", recorded, dropped);
    std::printf("  frames in the file (ffprobe) %ld\n", avi.frames);
    std::printf("  durations in the file: video %.3f s, audio %.3f s (%s %d Hz)\n", avi.videoSeconds,
                avi.audioSeconds, avi.audioCodec.c_str(), avi.sampleRate);
    std::printf("  file %.0f MB, written %.1f MB/s\n", bytes / 1e6, bytes / 1e6 / (recordMs / 1000.0));
    std::printf("  CPU: preview alone %.1f %%, while recording %.1f %%, added %.1f %% of one core\n",
                previewCpu, recordCpu, recordCpu - previewCpu);
    const double frameTime = 1001.0 / 30000;
    std::printf(
        "  buffers granted: video %ld x %ld bytes = %.0f MB (%.2f s of frames), sound %ld x %ld bytes = %.2f "
        "MB\n",
        video.cBuffers, video.cbBuffer, double(video.cBuffers) * video.cbBuffer / 1e6,
        video.cBuffers * frameTime, sound.cBuffers, sound.cbBuffer,
        double(sound.cBuffers) * sound.cbBuffer / 1e6);
    DWORD longest = 0, total = 0;
    for (DWORD ms : watch.stalls) {
        longest = std::max(longest, ms);
        total += ms;
    }
    std::printf("  write stalls seen (file not growing > 200 ms): %zu, longest %lu ms, %lu ms in all\n",
                watch.stalls.size(), static_cast<unsigned long>(longest), static_cast<unsigned long>(total));
    lipsync::StdioFile avi2(file);
    const lipsync::Report sync = lipsync::Check(avi2);
    std::printf("  lip sync: %s", lipsync::Describe(sync).c_str());
    DeleteFileA(file.c_str());
    return 0;
}
