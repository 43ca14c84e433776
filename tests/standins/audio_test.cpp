// The stand-in audio devices and the Infinite Pin Tee through Wine's graph.
#include "Grabber.h"
#include "support/GraphReadback.h"

#include "common/Owners.h"

#include <mmreg.h>
#include <uuids.h>

#include <algorithm>

using namespace kit;
using testsupport::FirstPin;
using testsupport::PinState;

namespace {

class Audio : public StandInsTest {
protected:
    ComPtr<IBaseFilter> AddDevice(const std::wstring& name)
    {
        ComPtr<IBaseFilter> dev = BindDevice(CLSID_AudioInputDeviceCategory, name);
        EXPECT_TRUE(dev) << "not listed";
        if (dev) {
            EXPECT_EQ(g.graph->AddFilter(dev.Get(), L"AudDev"), S_OK);
        }
        return dev;
    }
    // The program's probe: GetFormat, fill in 16-bit stereo PCM at rate, SetFormat.
    static HRESULT TryRate(IAMStreamConfig* config, DWORD rate)
    {
        AM_MEDIA_TYPE* mt = nullptr;
        if (config->GetFormat(&mt) != S_OK) return E_FAIL;
        UniqueMediaType owner(mt);
        if (mt->cbFormat < sizeof(WAVEFORMATEX) || !mt->pbFormat) return E_FAIL;
        auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
        wf->wFormatTag = WAVE_FORMAT_PCM;
        wf->nChannels = 2;
        wf->nSamplesPerSec = rate;
        wf->nAvgBytesPerSec = rate * 4;
        wf->nBlockAlign = 4;
        wf->wBitsPerSample = 16;
        wf->cbSize = 0;
        return config->SetFormat(mt);
    }
    static DWORD RateInForce(IAMStreamConfig* config)
    {
        AM_MEDIA_TYPE* mt = nullptr;
        if (config->GetFormat(&mt) != S_OK) return 0;
        UniqueMediaType owner(mt);
        return reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat)->nSamplesPerSec;
    }
    void TearDown() override
    {
        EXPECT_EQ(g.Close(), 0u);
        StandInsTest::TearDown();
    }
    Graph g;
};

}  // namespace

TEST_F(Audio, RatesAcceptedAsConfigured)
{
    Configure({{L"AudioDevices",
                L"both, 48:Only 48k, 44:Only 44k, noconfig:No Config, mx, mx2, both:MX A/D audio capture"}});
    auto names = DeviceNames(CLSID_AudioInputDeviceCategory);
    for (const wchar_t* n :
         {L"Stand-in Audio Capture", L"Only 48k", L"Only 44k", L"No Config", L"MX A/D Audio Capture",
          L"MX A/D Audio Capture Secondary", L"MX A/D audio capture"})
        EXPECT_EQ(std::count(names.begin(), names.end(), std::wstring(n)), 1)
            << "listed once: " << std::string(n, n + wcslen(n));

    const struct {
        const wchar_t* device;
        DWORD rate;
        bool accepted;
    } cases[] = {
        {L"Stand-in Audio Capture", 44100, true},
        {L"Stand-in Audio Capture", 48000, true},
        {L"Stand-in Audio Capture", 32000, false},
        {L"Stand-in Audio Capture", 96000, false},
        {L"Only 48k", 48000, true},
        {L"Only 48k", 44100, false},
        {L"Only 44k", 44100, true},
        {L"Only 44k", 48000, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.device, c.device + wcslen(c.device)) << " " << c.rate);
        ComPtr<IBaseFilter> dev = AddDevice(c.device);
        ASSERT_TRUE(dev);
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, dev.Get(), IID_IAMStreamConfig,
                                           config.PutVoid()),
                  S_OK);
        DWORD before = RateInForce(config.Get());
        HRESULT hr = TryRate(config.Get(), c.rate);
        if (c.accepted) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(RateInForce(config.Get()), c.rate);
        } else {
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            EXPECT_EQ(RateInForce(config.Get()), before);
        }
        config = nullptr;
        g.graph->RemoveFilter(dev.Get());
    }
    ComPtr<IBaseFilter> plain = AddDevice(L"No Config");
    ComPtr<IAMStreamConfig> none;
    EXPECT_TRUE(FAILED(g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, plain.Get(),
                                                IID_IAMStreamConfig, none.PutVoid())));
    EXPECT_TRUE(Pin(plain.Get(), L"Capture")) << "still a capture pin to record from";
}

TEST_F(Audio, InfiniteTeeFeedsTwoRenderersAtOnce)
{
    auto tee = Create<IBaseFilter>(CLSID_InfTee, IID_IBaseFilter);
    ASSERT_TRUE(tee) << "CLSID_InfTee not registered";
    ComPtr<IBaseFilter> dev = AddDevice(L"Stand-in Audio Capture");
    ASSERT_TRUE(dev);
    ASSERT_EQ(g.graph->AddFilter(tee.Get(), L"InfPinTee"), S_OK);
    ASSERT_EQ(g.builder->RenderStream(nullptr, nullptr, dev.Get(), nullptr, tee.Get()), S_OK);

    Grabber a(g.graph.Get(), MEDIATYPE_Audio, MEDIASUBTYPE_PCM, L"A"),
        b(g.graph.Get(), MEDIATYPE_Audio, MEDIASUBTYPE_PCM, L"B");
    ASSERT_EQ(a.ConnectFrom(g.graph.Get(), FirstPin(tee.Get(), PINDIR_OUTPUT, PinState::Free).Get()), S_OK);
    ComPtr<IPin> second = FirstPin(tee.Get(), PINDIR_OUTPUT, PinState::Free);
    ASSERT_TRUE(second) << "no new output after the first connected";
    ASSERT_EQ(b.ConnectFrom(g.graph.Get(), second.Get()), S_OK);
    EXPECT_TRUE(FirstPin(tee.Get(), PINDIR_OUTPUT, PinState::Free)) << "always one free output";
    EXPECT_TRUE(Pin(tee.Get(), L"Output3"));

    a.recorder.keepBytes = b.recorder.keepBytes = true;  // Stop may fall between the branches' deliveries
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(
        WaitFor([&] { return a.recorder.Count() >= 10 && b.recorder.Count() >= 10; }, testsupport::Ceiling));
    g.control->Stop();

    std::lock_guard<std::mutex> la(a.recorder.mutex), lb(b.recorder.mutex);
    size_t n = std::min(a.recorder.samples.size(), b.recorder.samples.size());
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(a.recorder.samples[i].start, b.recorder.samples[i].start);
        EXPECT_EQ(a.recorder.samples[i].bytes, b.recorder.samples[i].bytes) << "sample " << i;
        EXPECT_EQ(a.recorder.samples[i].length, 960 * 4) << "20 ms at 48 kHz";
        if (i) {
            EXPECT_EQ(a.recorder.samples[i].start, a.recorder.samples[i - 1].stop) << "continuous";
        }
    }
    auto* pcm = reinterpret_cast<const int16_t*>(a.recorder.last.data());
    EXPECT_GT(*std::max_element(pcm, pcm + a.recorder.last.size() / 2), 4000) << "a tone, not silence";
    tee = nullptr;
}
