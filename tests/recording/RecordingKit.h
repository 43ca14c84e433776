// What the recording tests look at from outside the program: the files in the
// recording folder, read by ffprobe and ffmpeg (Debian's, started from Wine as
// Unix programs); the program's message boxes are answered by support/DialogAnswerer.h.
#pragma once
#include <windows.h>
#include "picture/TestPattern.h"
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace reckit {

// The Unix path of a Windows path, through Wine's own mapping.
std::string UnixPath(const std::string& windowsPath);
// Runs a shell command line as a Unix process and returns what it printed.
std::string RunUnix(const std::string& command);

// A folder for recordings on the Unix side (Z:), removed with its files.
class RecFolder {
public:
    RecFolder();
    ~RecFolder();
    RecFolder(const RecFolder&) = delete;
    RecFolder& operator=(const RecFolder&) = delete;
    const std::string& Path() const { return path_; }  // Windows path
    const std::string& Unix() const { return unix_; }
    // The Cap*.avi files in it, sorted by name.
    std::vector<std::string> Recordings() const;

private:
    std::string path_, unix_;
};

// A tmpfs mounted on a folder for the life of the object (needs root).
class TmpfsMount {
public:
    TmpfsMount(const RecFolder& folder, const std::string& options);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Output() const { return output_; }

private:
    std::string unix_, output_;
    bool mounted_ = false;
};

// "Cap%d%02d%02d%02d%02d%02d.avi" for a local time.
std::string RecName(const SYSTEMTIME& t);

struct AviInfo {
    bool read = false;  // ffprobe read the file
    int width = 0, height = 0;
    std::string videoCodec;  // codec tag as ffprobe names it, e.g. "UYVY"
    std::string frameRate;   // r_frame_rate, e.g. "30000/1001"
    long frames = -1;        // frames counted by decoding
    double videoSeconds = 0;
    std::string audioCodec;  // e.g. "pcm_s16le", "" without audio
    int sampleRate = 0, channels = 0;
    double audioSeconds = 0;  // for 16-bit PCM, from the stream's bytes
};
AviInfo ProbeAvi(const std::string& windowsPath);

// The board's tag strip of one frame of the file (0: first), decoded to UYVY.
bool FileFrameTag(const std::string& windowsPath, long frame, int width, int height,
                  picture::PatternTag* tag);

}  // namespace reckit
