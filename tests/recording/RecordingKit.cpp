#include "RecordingKit.h"
#include "support/ProgramDriver.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace reckit {

namespace {

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ValueOf(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return "";
}

}  // namespace

std::string UnixPath(const std::string& windowsPath)
{
    using ToUnix = char*(CDECL*)(const WCHAR*);
    static auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return "";
    WCHAR wide[1024];
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, 1024);
    char* unix = toUnix(wide);
    if (!unix) return "";
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

std::string RunUnix(const std::string& command)
{
    char dir[MAX_PATH], file[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "cmd", 0, file);
    const std::string done = std::string(file) + ".done";
    // Wine starts a Unix program but hands back neither its output nor its
    // end (the process handle is signalled at once): the script writes both
    // into files. The line is split into arguments by the Windows rules, so
    // the script goes in double quotes with its own double quotes escaped.
    const std::string script =
        "(" + command + ") > " + Quote(UnixPath(file)) + " 2>&1; touch " + Quote(UnixPath(file) + ".done");
    std::string escaped;
    for (char c : script) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    std::string line = "Z:\\bin\\sh -c \"" + escaped + "\"";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    std::string output;
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        for (DWORD start = GetTickCount();
             GetFileAttributesA(done.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 600000;)
            Sleep(20);
        std::ifstream in(file, std::ios::binary);
        output.assign(std::istreambuf_iterator<char>(in), {});
    }
    DeleteFileA(file);
    DeleteFileA(done.c_str());
    return output;
}

RecFolder::RecFolder()
{
    // Wine's process ids repeat from run to run: a new name until one is free.
    static unsigned n = GetTickCount();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[64];
        wsprintfA(name, "vireska-rec-%lu-%u", GetCurrentProcessId(), ++n);
        unix_ = std::string("/tmp/") + name;
        path_ = std::string("Z:\\tmp\\") + name;
        if (CreateDirectoryA(path_.c_str(), nullptr)) break;
    }
}

RecFolder::~RecFolder()
{
    RunUnix("rm -rf " + Quote(unix_));
}

std::vector<std::string> RecFolder::Recordings() const
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path_ + "\\Cap*.avi").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

TmpfsMount::TmpfsMount(const RecFolder& folder, const std::string& options) : unix_(folder.Unix())
{
    output_ = RunUnix("mount -t tmpfs -o " + options + " tmpfs " + Quote(unix_) + " && echo mounted");
    mounted_ = output_.find("mounted") != std::string::npos;
}

TmpfsMount::~TmpfsMount()
{
    if (mounted_) RunUnix("umount " + Quote(unix_));
}

std::string RecName(const SYSTEMTIME& t)
{
    char name[64];
    wsprintfA(name, "Cap%d%02d%02d%02d%02d%02d.avi", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
              t.wSecond);
    return name;
}

AviInfo ProbeAvi(const std::string& windowsPath)
{
    AviInfo info;
    const std::string file = Quote(UnixPath(windowsPath));
    const std::string video = RunUnix(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,codec_tag_string,r_frame_rate,nb_read_frames,duration -of default=nw=1 " +
        file);
    const std::string audio = RunUnix(
        "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels,duration "
        "-of default=nw=1 " +
        file);
    info.read = !ValueOf(video, "width").empty();
    info.width = std::atoi(ValueOf(video, "width").c_str());
    info.height = std::atoi(ValueOf(video, "height").c_str());
    info.videoCodec = ValueOf(video, "codec_tag_string");
    info.frameRate = ValueOf(video, "r_frame_rate");
    const std::string frames = ValueOf(video, "nb_read_frames");
    info.frames = frames.empty() ? -1 : std::atol(frames.c_str());
    info.videoSeconds = std::atof(ValueOf(video, "duration").c_str());
    info.audioCodec = ValueOf(audio, "codec_name");
    info.sampleRate = std::atoi(ValueOf(audio, "sample_rate").c_str());
    info.channels = std::atoi(ValueOf(audio, "channels").c_str());
    // The AVI reader gives no duration for PCM: the stream's bytes tell it.
    const double audioBytes =
        std::atof(RunUnix("ffprobe -v error -select_streams a:0 -show_entries packet=size "
                          "-of csv=p=0 " +
                          file + " | awk '{s+=$1} END {print s+0}'")
                      .c_str());
    if (info.sampleRate > 0 && info.channels > 0)
        info.audioSeconds = audioBytes / (2.0 * info.channels * info.sampleRate);
    return info;
}

bool FileFrameTag(const std::string& windowsPath, long frame, int width, int height, picture::PatternTag* tag)
{
    char dir[MAX_PATH], raw[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "frm", 0, raw);
    RunUnix("ffmpeg -v error -y -i " + Quote(UnixPath(windowsPath)) + " -vf " +
            Quote("select=eq(n\\," + std::to_string(frame) + ")") +
            " -frames:v 1 -f rawvideo -pix_fmt uyvy422 " + Quote(UnixPath(raw)));
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    DeleteFileA(raw);
    if (bytes.size() != static_cast<size_t>(width) * height * 2) return false;
    return picture::ReadPatternTag(bytes.data(), 2 * width, width, height, tag);
}

}  // namespace reckit
