#include "RecordingInfo.h"
#include <cctype>
#include <cstdlib>
#include <map>

namespace avirepair {

const char* const RecordingInfo::Video = "{73646976-0000-0010-8000-00AA00389B71}";
const char* const RecordingInfo::Audio = "{73647561-0000-0010-8000-00AA00389B71}";
const char* const RecordingInfo::VideoInfo = "{05589F80-C356-11CE-BF01-00AA0055595A}";
const char* const RecordingInfo::VideoInfo2 = "{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}";
const char* const RecordingInfo::WaveFormatEx = "{05589F81-C356-11CE-BF01-00AA0055595A}";

namespace {

constexpr char Magic[] = "VireskaRecording";
constexpr size_t MaxStreams = 99;
constexpr size_t MaxFormat = 1 << 16;

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& out)
{
    if (text.size() % 2 || text.size() / 2 > MaxFormat) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(uint8_t(high << 4 | low));
    }
    return true;
}

// "{" 8-4-4-4-12 hex digits "}", upper case.
bool NormalGuid(const std::string& text, std::string& out)
{
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    out = text;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : HexDigit(text[i]) < 0) return false;
        out[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    }
    return true;
}

bool Number(const std::string& text, int64_t low, int64_t high, int64_t& out)
{
    if (text.empty() || text.size() > 19) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return out >= low && out <= high;
}

}  // namespace

std::string RecordingInfo::Text() const
{
    std::string out = std::string(Magic) + "=1\r\n";
    out += "streams=" + std::to_string(streams.size()) + "\r\n";
    out += "frametime=" + std::to_string(frameTime) + "\r\n";
    out += "samplerate=" + std::to_string(sampleRate) + "\r\n";
    for (size_t i = 0; i < streams.size(); ++i) {
        const std::string key = "stream" + std::to_string(i) + ".";
        out += key + "major=" + streams[i].major + "\r\n";
        out += key + "subtype=" + streams[i].subtype + "\r\n";
        out += key + "formattype=" + streams[i].formatType + "\r\n";
        out += key + "format=" + Hex(streams[i].format) + "\r\n";
    }
    out += "end=1\r\n";
    return out;
}

bool RecordingInfo::Parse(const std::string& text)
{
    std::map<std::string, std::string> values;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // The last line tells that the writer got to the end.
    if (values[Magic] != "1" || values["end"] != "1") return false;
    int64_t count = 0, time = 0, rate = 0;
    if (!Number(values["streams"], 1, MaxStreams, count) ||
        !Number(values["frametime"], 0, INT64_MAX, time) ||
        !Number(values["samplerate"], 0, UINT32_MAX, rate))
        return false;
    std::vector<MediaType> read(static_cast<size_t>(count));
    for (size_t i = 0; i < read.size(); ++i) {
        const std::string key = "stream" + std::to_string(i) + ".";
        if (!NormalGuid(values[key + "major"], read[i].major) ||
            !NormalGuid(values[key + "subtype"], read[i].subtype) ||
            !NormalGuid(values[key + "formattype"], read[i].formatType) ||
            !FromHex(values[key + "format"], read[i].format))
            return false;
    }
    streams = std::move(read);
    frameTime = time;
    sampleRate = uint32_t(rate);
    return true;
}

}  // namespace avirepair
