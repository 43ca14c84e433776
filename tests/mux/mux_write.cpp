// Writes one AVI file through the AVI Mux and the File Writer of the prefix, from
// the synthetic source, as fast as the writer takes it. For the file tests
// (mux_files.sh) and the large-file benchmark, which read the result with ffprobe.
//
//   mux_write.exe OUT.avi WIDTHxHEIGHT FRAMES AUDIO_BUFFERS [compressed]
//
// FRAMES UYVY frames at 30000/1001, AUDIO_BUFFERS buffers of 1600 samples of
// 48 kHz 16-bit stereo PCM (0: no stream). "compressed": MJPG frames of 20000
// bytes (only every other one a key frame) and IMA ADPCM audio (22.05 kHz mono,
// blocks of 512 bytes) instead, as compressors would deliver them. Prints the
// bytes written per second.
#include "MuxGraph.h"

#include <mmreg.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5 && !(argc == 6 && wcscmp(argv[5], L"compressed") == 0)) {
        fwprintf(stderr, L"usage: mux_write OUT.avi WIDTHxHEIGHT FRAMES AUDIO_BUFFERS [compressed]\n");
        return 2;
    }
    VideoShape video;
    if (swscanf(argv[2], L"%ldx%ld", &video.width, &video.height) != 2) return 2;
    int frames = _wtoi(argv[3]), buffers = _wtoi(argv[4]);
    AudioShape audio;
    if (argc == 6) {
        video.fourcc = MAKEFOURCC('M', 'J', 'P', 'G');
        video.bitCount = 24;
        video.frameBytes = 20000;
        video.everyOtherKey = true;
        IMAADPCMWAVEFORMAT ima = {{WAVE_FORMAT_IMA_ADPCM, 1, 22050, 11100, 512, 4, 2}, 1017};
        auto* b = reinterpret_cast<const BYTE*>(&ima);
        audio.format.assign(b, b + sizeof(ima));
        audio.blocksPerBuffer = 4;
    }

    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 1;
    {
        MuxGraph g;
        if (frames > 0) g.Source()->AddVideo(video, frames);
        if (buffers > 0) g.Source()->AddAudio(audio, buffers);
        HRESULT hr = g.Build(argv[1]);
        if (SUCCEEDED(hr)) hr = g.ConnectSource();
        if (SUCCEEDED(hr)) hr = g.SetCaptureInterleaving();
        LARGE_INTEGER f, t0, t1;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&t0);
        if (SUCCEEDED(hr)) hr = g.RunToEnd(600000);
        QueryPerformanceCounter(&t1);
        double seconds = double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart);
        double bytes = double(frames) * (argc == 6 ? video.frameBytes : video.width * video.height * 2) +
                       double(buffers) * audio.blocksPerBuffer * (argc == 6 ? 512 : 4);
        printf("mux_write: %08lx, %.1f MB in %.1f s, %.0f MB/s\n", hr, bytes / 1e6, seconds,
               bytes / 1e6 / seconds);
        status = SUCCEEDED(hr) ? 0 : 1;
    }
    CoUninitialize();
    return status;
}
