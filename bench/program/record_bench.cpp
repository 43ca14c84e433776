// A recording through the program's own window procedure and graph (as
// Vireska.exe runs them) with the stand-in board and the preview on:
//   record_figures.exe <resolution command> <seconds> [mjpeg]
// (mjpeg: through the stand-in Motion JPEG and IMA ADPCM compressors)
// prints the frames the board produced, the counters at the stop, what ffprobe
// finds in the file, the data rate, and the CPU the recording adds to the
// preview. The file is deleted afterwards.
#include "Categories.h"
#include "InProcessApp.h"
#include "compressors/CompressorIds.h"
#include "RecordingKit.h"
#include "graph/CFilterGraph.h"
#include "recording/CRec.h"
#include "settings/CMenu.h"
#include <uuids.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using interaction::InProcessApp;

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

}  // namespace

int main(int argc, char** argv)
{
    const int resolution = argc > 1 ? std::atoi(argv[1]) : 4004;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const bool compressed = argc > 3 && std::string(argv[3]) == "mjpeg";
    const bool hd = resolution == 4001;
    const int width = hd ? 1920 : 640, height = hd ? 1080 : 480;
    reckit::RecFolder folder;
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
    InProcessApp& app = InProcessApp::Start(
        {{"Setting.ini", "[Menu]\r\nResolution=" + std::to_string(resolution) + "\r\nSize=8004\r\n" +
                             compressors + "RecPath=" + folder.Path() + "\r\n"}});
    HWND hwnd = app.Window();
    app.Pump(5000);

    double cpu0 = CpuSeconds();
    DWORD t0 = GetTickCount();
    app.Pump(10000);
    const double previewCpu = PercentOfCore(cpu0, CpuSeconds(), GetTickCount() - t0);

    SendMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
    cpu0 = CpuSeconds();
    t0 = GetTickCount();
    app.Pump(seconds * 1000);
    int recorded = -1, dropped = -1;
    TheGraph.pRec->GetFrameCounts(recorded, dropped);
    const DWORD recordMs = GetTickCount() - t0;
    const double recordCpu = PercentOfCore(cpu0, CpuSeconds(), recordMs);
    SendMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);

    const auto files = folder.Recordings();
    if (files.size() != 1) {
        std::printf("%dx%d %d s: %zu files written\n", width, height, seconds, files.size());
        return 1;
    }
    const std::string file = folder.Path() + "\\" + files[0];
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
    reckit::RunUnix("rm -f '" + folder.Unix() + "'/*");
    return 0;
}
