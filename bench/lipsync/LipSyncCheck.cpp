#include "LipSyncCheck.h"
#include "AviHeader.h"
#include "AviScan.h"
#include "RiffBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lipsync {

namespace {

constexpr int16_t ClickLevel = 20000;  // the tone stays below 8000
constexpr double ClickGap = 0.5;       // seconds between two clicks at least

struct StreamInfo {
    uint32_t type = 0, scale = 0, rate = 0, start = 0;
};

StreamInfo Info(const avirepair::AviHeader& header, size_t stream)
{
    const uint8_t* strh = header.list.data() + header.streams[stream].strhOffset;
    StreamInfo s;
    s.type = avirepair::Get32(strh);
    s.scale = avirepair::Get32(strh + 20);
    s.rate = avirepair::Get32(strh + 24);
    s.start = avirepair::Get32(strh + 28);
    return s;
}

// The marker block as the board draws it: the top left eighth of the frame,
// white on the frame that holds a whole second; its last sixteenth of the rows
// holds where the second lies in the frame, in 10 µs, as 16 cells (white for 1).
// phase < 0: not marked.
bool ReadMark(avirepair::FileAccess& file, uint64_t data, int width, int height, double* phase)
{
    const int w = width / 8 & ~1, rows = height / 8, bitsRow = rows - height / 32;
    std::vector<uint8_t> row(size_t(w) * 2);
    if (!file.ReadAt(data + uint64_t(height / 32) * width * 2, row.data(), row.size())) return false;
    *phase = -1;
    if (row[w / 2 * 2 + 1] < 128) return true;
    if (!file.ReadAt(data + uint64_t(bitsRow) * width * 2, row.data(), row.size())) return false;
    unsigned bits = 0;
    for (int cell = 0; cell < 16; ++cell) {
        const int x = ((2 * cell + 1) * w / 32) & ~1;
        bits = bits << 1 | (row[size_t(x) * 2 + 1] >= 128 ? 1u : 0u);
    }
    *phase = bits * 1e-5;
    return true;
}

}  // namespace

double Report::WorstOffset() const
{
    double worst = 0;
    for (const Pair& p : pairs)
        if (std::fabs(p.Offset()) > std::fabs(worst)) worst = p.Offset();
    return worst;
}

Report Check(avirepair::FileAccess& file)
{
    Report r;
    avirepair::AviHeader header;
    if (header.Read(file) != avirepair::AviHeader::Result::Ok) {
        r.error = "not an AVI file, or its header is cut";
        return r;
    }
    avirepair::AviScan scan;
    if (!scan.Run(file, header)) {
        r.error = "the file could not be read";
        return r;
    }
    int video = -1, sound = -1;
    for (size_t i = 0; i < header.streams.size(); ++i) {
        const uint32_t type = header.streams[i].type;
        if (type == avirepair::Fourcc("vids") && video < 0) video = int(i);
        if (type == avirepair::Fourcc("auds") && sound < 0) sound = int(i);
    }
    if (video < 0 || sound < 0) {
        r.error = "the file needs a video and a sound stream";
        return r;
    }
    const StreamInfo v = Info(header, size_t(video)), a = Info(header, size_t(sound));
    const uint8_t* avih = header.list.data() + header.avihOffset;
    const int width = int(avirepair::Get32(avih + 32)), height = int(avirepair::Get32(avih + 36));
    const uint32_t handler =
        avirepair::Get32(header.list.data() + header.streams[size_t(video)].strhOffset + 4);
    if ((handler != avirepair::Fourcc("UYVY") && handler != avirepair::Fourcc("HDYC")) || a.scale != 4) {
        r.error = "the checker reads UYVY video and 16-bit stereo PCM sound only";
        return r;
    }
    if (!v.rate || !v.scale || !a.rate || !a.scale || width <= 0 || height <= 0) {
        r.error = "the stream headers give no rate or size";
        return r;
    }
    r.frameTime = double(v.scale) / v.rate;
    const double samplesPerSecond = double(a.rate) / a.scale;  // PCM: blocks are sample frames
    const size_t frameBytes = size_t(width) * 2 * size_t(height);

    std::vector<double> marks, clicks;
    uint64_t soundSamples = 0;
    int16_t last = 0;
    double lastClick = -1e9;
    for (const avirepair::MoviePart& part : scan.parts) {
        for (const avirepair::StreamChunk& c : part.chunks) {
            const uint64_t data = c.pos + 8;
            if (int(c.stream) == video) {
                const uint64_t index = r.frames++;
                if (c.size == 0) {
                    ++r.emptyFrames;
                    continue;
                }
                double phase = -1;
                if (c.size < frameBytes || !ReadMark(file, data, width, height, &phase) || phase < 0)
                    continue;
                marks.push_back(double(v.start + index) * r.frameTime + phase);
            } else if (int(c.stream) == sound) {
                std::vector<uint8_t> pcm(c.size);
                if (c.size && !file.ReadAt(data, pcm.data(), c.size)) {
                    r.error = "the sound could not be read";
                    return r;
                }
                const size_t n = c.size / 4;
                for (size_t i = 0; i < n; ++i) {
                    const int16_t left = int16_t(avirepair::Get16(&pcm[i * 4]));
                    const double t = (double(a.start) + double(soundSamples + i)) / samplesPerSecond;
                    if (std::abs(int(left)) >= ClickLevel && std::abs(int(last)) < ClickLevel &&
                        t - lastClick > ClickGap) {
                        clicks.push_back(t);
                        lastClick = t;
                    }
                    last = left;
                }
                soundSamples += n;
            }
        }
    }
    r.videoStart = v.start * r.frameTime;
    r.videoEnd = (v.start + r.frames) * r.frameTime;
    r.soundStart = a.start / samplesPerSecond;
    r.soundEnd = (a.start + soundSamples) / samplesPerSecond;

    // Each mark with the click nearest to it, within half a second.
    std::vector<bool> used(clicks.size(), false);
    for (size_t m = 0; m < marks.size(); ++m) {
        size_t best = clicks.size();
        for (size_t c = 0; c < clicks.size(); ++c)
            if (!used[c] && std::fabs(clicks[c] - marks[m]) < ClickGap &&
                (best == clicks.size() ||
                 std::fabs(clicks[c] - marks[m]) < std::fabs(clicks[best] - marks[m])))
                best = c;
        if (best == clicks.size()) {
            ++r.unpairedMarks;
            continue;
        }
        used[best] = true;
        r.pairs.push_back({marks[m], clicks[best]});
    }
    r.unpairedClicks = uint64_t(std::count(used.begin(), used.end(), false));
    return r;
}

StdioFile::StdioFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}

StdioFile::~StdioFile()
{
    if (file_) std::fclose(file_);
}

namespace {
int Seek(std::FILE* f, uint64_t pos, int whence)
{
#ifdef _WIN32
    return _fseeki64(f, int64_t(pos), whence);
#else
    return fseeko(f, off_t(pos), whence);
#endif
}
}  // namespace

uint64_t StdioFile::Size()
{
    if (!file_ || Seek(file_, 0, SEEK_END) != 0) return 0;
#ifdef _WIN32
    return uint64_t(_ftelli64(file_));
#else
    return uint64_t(ftello(file_));
#endif
}

bool StdioFile::ReadAt(uint64_t pos, void* data, size_t length)
{
    return file_ && Seek(file_, pos, SEEK_SET) == 0 && std::fread(data, 1, length, file_) == length;
}

std::string Describe(const Report& r)
{
    if (!r.error.empty()) return "lipsync: " + r.error + "\n";
    char line[512];
    std::string out;
    std::snprintf(line, sizeof line,
                  "frames %llu (%llu with data, %llu empty), frame time %.3f ms\n"
                  "picture %.3f .. %.3f s, sound %.3f .. %.3f s (sound ends %+.1f ms after the picture)\n",
                  (unsigned long long)r.frames, (unsigned long long)(r.frames - r.emptyFrames),
                  (unsigned long long)r.emptyFrames, r.frameTime * 1e3, r.videoStart, r.videoEnd,
                  r.soundStart, r.soundEnd, (r.soundEnd - r.videoEnd) * 1e3);
    out += line;
    auto at = [](const char* name, const Pair* p) {
        char text[128];
        if (!p) return std::string(name) + " -";
        std::snprintf(text, sizeof text, "%s %+.1f ms (at %.1f s)", name, p->Offset() * 1e3, p->video);
        return std::string(text);
    };
    std::snprintf(line, sizeof line,
                  "markers %zu (unpaired: %llu marks, %llu clicks): %s, %s, %s; worst %+.1f ms\n",
                  r.pairs.size(), (unsigned long long)r.unpairedMarks, (unsigned long long)r.unpairedClicks,
                  at("start", r.Start()).c_str(), at("middle", r.Middle()).c_str(),
                  at("end", r.End()).c_str(), r.WorstOffset() * 1e3);
    out += line;
    return out;
}

}  // namespace lipsync
