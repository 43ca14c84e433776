// The first audio preview of a graph that already holds what a recording needs:
// the AVI Mux with its free input (from a recording made without sound) and the
// IMA ADPCM compressor bound at start and not connected. The sound must reach
// the program's own DirectSound renderer (heard in the rig's WAV capture), and
// neither the mux nor the compressor may take it.
#include <gtest/gtest.h>
#include "Categories.h"
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "RecordingKit.h"
#include "compressors/CompressorIds.h"
#include "graph/CFilterGraph.h"
#include "recording/CRec.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "support/GraphReadback.h"
#include "support/TestFiles.h"
#include "common/ComPtr.h"
#include <uuids.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace cmptest;
using namespace testsupport;

namespace {

std::string CaptureFile()
{
    char file[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VIRESKA_ALSA_FILE", file, MAX_PATH)) return "";
    std::string p = std::string("Z:") + file;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// The left channel of a 16-bit WAV file as far as it is written.
std::vector<int16_t> LeftChannel(const std::string& bytes)
{
    std::vector<int16_t> left;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return left;
    uint16_t channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (bytes.compare(at, 4, "fmt ") == 0 && at + 24 <= bytes.size()) {
            std::memcpy(&channels, &bytes[at + 10], 2);
            std::memcpy(&bits, &bytes[at + 22], 2);
        } else if (bytes.compare(at, 4, "data") == 0) {
            if (channels == 0 || bits != 16) return left;
            for (size_t i = at + 8; i + 2 * channels <= bytes.size(); i += 2 * channels) {
                int16_t v;
                std::memcpy(&v, &bytes[i], 2);
                left.push_back(v);
            }
            return left;
        }
        at += 8 + size;
    }
    return left;
}

// The tone's frequency from the spacing of rising zero crossings within runs of
// sound (a spacing across a gap is no period), once half a second is there.
double ToneFrequency(const std::vector<int16_t>& left, int rate)
{
    if (left.size() < size_t(rate) / 2) return 0;
    double spacing = 0;
    long spacings = 0;
    size_t last = 0;
    for (size_t i = 1; i < left.size(); ++i) {
        if (!(left[i - 1] < 0 && left[i] >= 0)) continue;
        if (last && i - last < size_t(rate) / 200) {
            spacing += double(i - last);
            ++spacings;
        }
        last = i;
    }
    return spacings > rate / 20 ? rate / (spacing / spacings) : 0;
}

// The menu item of the rig's audio device (the system may list others).
int StandInAudioItem()
{
    for (int id = Cmd::AudDevFirst; id < Cmd::AudDevFirst + 9; ++id) {
        char text[256] = {};
        if (GetMenuStringA(TheMenu->PopupMenu, id, text, sizeof text, MF_BYCOMMAND) > 0 &&
            std::strstr(text, "Stand-in Audio"))
            return id;
    }
    return Cmd::AudDevFirst;
}

}  // namespace

TEST(AudioPreview, FirstPreviewBesideTheMuxAndABoundCompressorPlaysThroughItsOwnRenderer)
{
    const std::string capture = CaptureFile();
    ASSERT_FALSE(capture.empty()) << "run through ctest";
    CoInitialize(nullptr);
    const int adpcm = PositionOf(CategoryNames(CLSID_AudioCompressorCategory), standins::ImaAdpcmFilterName);
    ASSERT_GT(adpcm, 0);
    reckit::RecFolder folder;
    ProgramDriver& app = ProgramDriver::StartInProcess(
        {{"Setting.ini", "[Menu]\r\nAudDev=" + std::to_string(Cmd::AudDevNone) +
                             "\r\nAudCmp=" + std::to_string(Cmd::AudCmpNone + adpcm) +
                             "\r\nRecPath=" + folder.Path() + "\r\n"}});
    IGraphBuilder* graph = TheGraph.pGraph.Get();
    ComPtr<IBaseFilter> compressor = ComPtr<IBaseFilter>::Attach(FindFilter(graph, "AudCmp"));
    ASSERT_TRUE(compressor) << "the compressor is bound at start";

    // A recording without sound leaves the mux in the graph with a free input.
    SendMessageA(app.Window(), WM_COMMAND, Cmd::RecStart, 0);
    ASSERT_TRUE(ProgramDriver::WaitFor([] { return TheMenu->RecState == Cmd::RecStop; }, 5000));
    SendMessageA(app.Window(), WM_COMMAND, Cmd::RecStop, 0);
    ASSERT_TRUE(TheGraph.pRec->pMux);
    ASSERT_EQ(CountFiltersOfClass(graph, CLSID_DSoundRender), 0) << "no sound was previewed yet";

    DeleteFileA(capture.c_str());
    SendMessageA(app.Window(), WM_COMMAND, StandInAudioItem(), 0);
    ASSERT_TRUE(TheGraph.pInfPinTee);
    const std::vector<OutputPeer> peers = OutputPeers(TheGraph.pInfPinTee.Get());
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_TRUE(peers[0].clsid == CLSID_DSoundRender) << peers[0].name;
    EXPECT_FALSE(AnyPinConnected(compressor.Get())) << "the compressor took the preview's sound";
    EXPECT_EQ(FirstPin(TheGraph.pRec->pMux.Get(), PINDIR_INPUT, PinState::Connected).Get(), nullptr)
        << "the mux took the preview's sound";

    // Heard: the board's 1000 Hz tone on the left, for more than half a second.
    double frequency = 0;
    const int rate = TheMenu->SampRate == Cmd::Samp441 ? 44100 : 48000;
    EXPECT_TRUE(ProgramDriver::WaitFor(
        [&] {
            frequency = ToneFrequency(LeftChannel(ReadText(capture)), rate);
            return frequency > 0;
        },
        10000))
        << "no tone was played into " << capture;
    EXPECT_NEAR(frequency, 1000, 20);
}
