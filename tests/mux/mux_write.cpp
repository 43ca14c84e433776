// Writes one AVI file through the AVI Mux and the File Writer of the prefix, from
// the synthetic source, as fast as the writer takes it. For the file tests
// (mux_files.sh) and the large-file benchmark, which read the result with ffprobe.
//
//   mux_write.exe OUT.avi WIDTHxHEIGHT FRAMES AUDIO_BUFFERS
//
// FRAMES UYVY frames at 30000/1001, AUDIO_BUFFERS buffers of 1600 samples of
// 48 kHz 16-bit stereo PCM (0: no stream). Prints the bytes written per second.
#include "MuxGraph.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fwprintf(stderr, L"usage: mux_write OUT.avi WIDTHxHEIGHT FRAMES AUDIO_BUFFERS\n");
        return 2;
    }
    VideoSpec video;
    if (swscanf(argv[2], L"%ldx%ld", &video.width, &video.height) != 2) return 2;
    int frames = _wtoi(argv[3]), buffers = _wtoi(argv[4]);

    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 1;
    {
        MuxGraph g;
        if (frames > 0) g.Source()->AddVideo(video, frames);
        if (buffers > 0) g.Source()->AddAudio(AudioSpec{}, buffers);
        HRESULT hr = g.Build(argv[1]);
        if (SUCCEEDED(hr)) hr = g.ConnectSource();
        if (SUCCEEDED(hr)) hr = g.SetCaptureInterleaving();
        LARGE_INTEGER f, t0, t1;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&t0);
        if (SUCCEEDED(hr)) hr = g.RunToEnd(600000);
        QueryPerformanceCounter(&t1);
        double seconds = double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart);
        double bytes = double(frames) * video.width * video.height * 2 + double(buffers) * 6400;
        printf("mux_write: %08lx, %.1f MB in %.1f s, %.0f MB/s\n", hr, bytes / 1e6, seconds, bytes / 1e6 / seconds);
        status = SUCCEEDED(hr) ? 0 : 1;
    }
    CoUninitialize();
    return status;
}
