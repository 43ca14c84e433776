// The board's sound as a person hears it: the rig writes what the audio
// renderer plays to a WAV file (VIRESKA_ALSA_FILE), and the stand-in audio
// device's tone (1000 Hz left, 1500 Hz right) must be in it.
#include <gtest/gtest.h>
#include "support/Await.h"
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

struct Wave {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;  // interleaved
};

bool ParseWave(const std::string& bytes, Wave* w)
{
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        const std::string id = bytes.substr(at, 4);
        if (id == "fmt " && at + 24 <= bytes.size()) {
            uint16_t ch, bits;
            uint32_t rate;
            std::memcpy(&ch, &bytes[at + 10], 2);
            std::memcpy(&rate, &bytes[at + 12], 4);
            std::memcpy(&bits, &bytes[at + 22], 2);
            w->channels = ch;
            w->rate = static_cast<int>(rate);
            w->bits = bits;
        } else if (id == "data") {
            // The data size may be left 0 by the writer: take what the file holds.
            // Samples of 32 bits keep their upper 16.
            if (w->channels <= 0 || (w->bits != 16 && w->bits != 32)) return false;
            const size_t bytesPerSample = w->bits / 8;
            const size_t n = (bytes.size() - at - 8) / bytesPerSample;
            w->samples.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const char* s = &bytes[at + 8 + i * bytesPerSample];
                if (w->bits == 16) {
                    std::memcpy(&w->samples[i], s, 2);
                } else {
                    int32_t v;
                    std::memcpy(&v, s, 4);
                    w->samples[i] = static_cast<int16_t>(v >> 16);
                }
            }
            return true;
        }
        at += 8 + size;
    }
    return false;
}

// The tone of one channel: its frequency from the spacing of rising zero
// crossings inside stretches of sound, its peak, and the share of 10 ms windows
// that carry sound from the first sound on.
struct Tone {
    double frequency = 0, peak = 0, share = 0;
};
Tone Measure(const Wave& w, int channel)
{
    const size_t frames = w.samples.size() / w.channels;
    auto at = [&](size_t i) { return static_cast<int>(w.samples[i * w.channels + channel]); };
    Tone t;
    double spacing = 0;
    long spacings = 0;
    size_t lastCrossing = 0;
    for (size_t i = 1; i < frames; ++i) {
        t.peak = std::max(t.peak, std::fabs(static_cast<double>(at(i))));
        if (!(at(i - 1) < 0 && at(i) >= 0)) continue;
        // A spacing across a silent gap is no period of the tone.
        if (lastCrossing && i - lastCrossing < static_cast<size_t>(w.rate) / 200) {
            spacing += static_cast<double>(i - lastCrossing);
            ++spacings;
        }
        lastCrossing = i;
    }
    if (spacings) t.frequency = w.rate / (spacing / spacings);
    // Counted from the first sound: before it the graph is still starting.
    const size_t window = static_cast<size_t>(w.rate) / 100;
    long loud = 0, all = 0;
    for (size_t first = 0; first + window <= frames; first += window) {
        int peak = 0;
        for (size_t i = first; i < first + window; ++i) peak = std::max(peak, std::abs(at(i)));
        if (peak >= 2000) ++loud;
        if (loud) ++all;
    }
    if (all) t.share = static_cast<double>(loud) / all;
    return t;
}

// The loudness a listener settles on: the median of the peaks of the 10 ms
// windows that carry sound. The first moments of a run, before the stored
// volume is applied, and a short gap weigh nothing in it.
double SteadyPeak(const Wave& w, int channel)
{
    const size_t frames = w.samples.size() / w.channels;
    const size_t window = static_cast<size_t>(w.rate) / 100;
    std::vector<int> peaks;
    for (size_t first = 0; first + window <= frames; first += window) {
        int peak = 0;
        for (size_t i = first; i < first + window; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(w.samples[i * w.channels + channel])));
        if (peak >= 50) peaks.push_back(peak);
    }
    if (peaks.empty()) return 0;
    std::nth_element(peaks.begin(), peaks.begin() + peaks.size() / 2, peaks.end());
    return peaks[peaks.size() / 2];
}

std::string WindowsPath(const char* unix)
{
    std::string p = std::string("Z:") + unix;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// Seconds of sound the WAV capture holds so far (0 before its header).
double SecondsPlayed(const std::string& wav)
{
    Wave w;
    if (!ParseWave(ReadText(wav), &w) || w.rate <= 0) return 0;
    return static_cast<double>(w.samples.size()) / w.channels / w.rate;
}

// Runs the program in dir until four seconds of sound were played, and reads them.
bool PlayInto(const TempDir& dir, Wave* w)
{
    char file[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VIRESKA_ALSA_FILE", file, MAX_PATH)) {
        ADD_FAILURE() << "run through ctest";
        return false;
    }
    const std::string wav = WindowsPath(file);
    DeleteFileA(wav.c_str());
    ProgramDriver vireska;
    if (!vireska.Start(BinPath("Vireska.exe"), dir.Path()) || !vireska.WaitForWindow()) {
        ADD_FAILURE() << "the program did not start";
        return false;
    }
    EXPECT_TRUE(Await(
        "four seconds of sound in " + wav, [&] { return SecondsPlayed(wav) >= 4.0; },
        [&] { return std::to_string(SecondsPlayed(wav)) + " s"; }));
    EXPECT_EQ(vireska.Close(), 0);
    if (!ParseWave(ReadText(wav), w)) {
        ADD_FAILURE() << "no sound was played into " << wav;
        return false;
    }
    return true;
}

}  // namespace

TEST(Sound, TheBoardsToneReachesTheAudioRenderer)
{
    TempDir dir;
    Wave w;
    ASSERT_TRUE(PlayInto(dir, &w));
    ASSERT_EQ(w.channels, 2);
    ASSERT_GT(w.samples.size() / 2, static_cast<size_t>(w.rate)) << "less than a second of sound";
    const Tone left = Measure(w, 0), right = Measure(w, 1);
    EXPECT_NEAR(left.frequency, 1000, 10) << "left channel";
    EXPECT_NEAR(right.frequency, 1500, 15) << "right channel";
    // Volume 0 is full volume: the tone's own amplitude of 8000.
    EXPECT_NEAR(left.peak, 8000, 400);
    EXPECT_NEAR(right.peak, 8000, 400);
    // The sound goes on once it has started: Wine's renderer leaves a short gap
    // or two in a run, so not all of it.
    EXPECT_GT(left.share, 0.85) << "the tone has gaps";
}

// The volume kept in Setting.ini is the one heard from the start: IBasicAudio
// counts in hundredths of a decibel, so -600 is -6 dB (half the amplitude,
// about 4009 of the tone's 8000) and -2000 is -20 dB (a tenth, 800).
TEST(Sound, StoredVolumeIsTheLoudnessHeard)
{
    for (int volume : {-600, -2000}) {
        SCOPED_TRACE("Volume=" + std::to_string(volume));
        TempDir dir;
        WriteText(dir.File("Setting.ini"), "[Main]\r\nVolume=" + std::to_string(volume) + "\r\n");
        Wave w;
        ASSERT_TRUE(PlayInto(dir, &w));
        ASSERT_EQ(w.channels, 2);
        const double expected = 8000 * std::pow(10.0, volume / 2000.0);
        EXPECT_NEAR(SteadyPeak(w, 0), expected, expected * 0.06) << "left channel";
        EXPECT_NEAR(SteadyPeak(w, 1), expected, expected * 0.06) << "right channel";
        // Heard at that volume, and kept at it for the next start.
        EXPECT_EQ(IniValue(ReadIni(dir.File("Setting.ini")), "Main", "Volume"), std::to_string(volume));
    }
}
