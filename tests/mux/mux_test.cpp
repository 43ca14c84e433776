// The stand-in AVI Mux in the real filter graph with the File Writer of the prefix:
// its registration, pins and types, its interfaces, and the file on disk while it
// grows, after a pause and after Stop.
#include "AviWalk.h"
#include "MuxGraph.h"

#include <gtest/gtest.h>
#include <dvdmedia.h>
#include <mmreg.h>

#include <string>
#include <vector>

namespace {

class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

std::string TempFile(const char* name)
{
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    std::string path = std::string(dir) + "vireska-mux-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    DeleteFileA(path.c_str());
    return path;
}

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Deletes the files of a test at its end.
struct Cleanup {
    std::vector<std::string> files;
    ~Cleanup()
    {
        for (auto& f : files) DeleteFileA(f.c_str());
    }
    std::string Add(const char* name)
    {
        files.push_back(TempFile(name));
        return files.back();
    }
};

std::wstring PinName(IPin* pin)
{
    PIN_INFO info = {};
    pin->QueryPinInfo(&info);
    if (info.pFilter) info.pFilter->Release();
    return info.achName;
}

std::vector<std::wstring> PinNames(IBaseFilter* f)
{
    std::vector<std::wstring> names;
    ComPtr<IEnumPins> pins;
    f->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) names.push_back(PinName(pin.Get()));
    return names;
}

std::wstring ReadClassValue(const wchar_t* subkey, const wchar_t* value)
{
    wchar_t text[MAX_PATH + 1] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    std::wstring key = std::wstring(L"CLSID\\{E2510970-F137-11CE-8B67-00AA00A3F1A6}") + subkey;
    RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size);
    return text;
}

bool EndsWith(const std::wstring& s, const wchar_t* tail)
{
    size_t n = wcslen(tail);
    return s.size() >= n && _wcsicmp(s.c_str() + s.size() - n, tail) == 0;
}

TEST(MuxRegistration, AviDestIsTheStandInAndTheSystemServerIsKept)
{
    EXPECT_TRUE(EndsWith(ReadClassValue(L"\\InprocServer32", nullptr), L"\\StandInMux.dll"))
        << "AVI Mux served by " << ReadClassValue(L"\\InprocServer32", nullptr).c_str();
    EXPECT_TRUE(EndsWith(ReadClassValue(L"", L"SystemServer"), L"qcap.dll"));
}

// ---- input types ----------------------------------------------------------

CMediaType Video(const GUID& format, DWORD fourcc, ULONG cut = 0)
{
    CMediaType mt;
    GUID subtype = MEDIASUBTYPE_UYVY;
    subtype.Data1 = fourcc;
    mt.SetVideoInfo(subtype, 640, 480, 16, fourcc, 333667);
    if (format == FORMAT_VideoInfo2) {
        VIDEOINFOHEADER2 v2 = {};
        v2.AvgTimePerFrame = 333667;
        v2.bmiHeader = mt.VideoInfo()->bmiHeader;
        mt.SetFormatType(&FORMAT_VideoInfo2);
        mt.SetFormat(reinterpret_cast<BYTE*>(&v2), sizeof(v2));
    } else if (format != FORMAT_VideoInfo) {
        mt.SetFormatType(&format);
    }
    if (cut) mt.cbFormat -= cut;
    return mt;
}

CMediaType Audio(WORD tag, WORD blockAlign, WORD extra = 0, ULONG cut = 0)
{
    std::vector<BYTE> buf(sizeof(WAVEFORMATEX) + extra);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(buf.data());
    *wf = {tag, 2, 48000, DWORD(48000) * blockAlign, blockAlign, 16, extra};
    if (tag == WAVE_FORMAT_IMA_ADPCM) *wf = {tag, 1, 22050, 11100, 512, 4, extra};
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    GUID subtype = MEDIASUBTYPE_PCM;
    subtype.Data1 = tag;
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(buf.data(), ULONG(buf.size() - cut));
    return mt;
}

TEST_F(ComTest, InputPinTakesVideoAndAudioStreamsOnly)
{
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, mux.PutVoid()));
    ComPtr<IPin> in;
    ASSERT_EQ(S_OK, mux->FindPin(L"Input 01", in.Put()));
    CMediaType stream;
    stream.SetType(&MEDIATYPE_Stream);
    stream.SetSubtype(&MEDIASUBTYPE_Avi);
    CMediaType interleaved = Video(FORMAT_VideoInfo, MAKEFOURCC('d', 'v', 's', 'd'));
    interleaved.SetType(&MEDIATYPE_Interleaved);
    struct Row {
        const char* label;
        CMediaType mt;
        HRESULT expected;
    } rows[] = {
        {"UYVY, VIDEOINFOHEADER", Video(FORMAT_VideoInfo, video::FourccUyvy), S_OK},
        {"MJPG, VIDEOINFOHEADER", Video(FORMAT_VideoInfo, MAKEFOURCC('M', 'J', 'P', 'G')), S_OK},
        {"UYVY, VIDEOINFOHEADER2", Video(FORMAT_VideoInfo2, video::FourccUyvy), S_OK},
        {"PCM", Audio(WAVE_FORMAT_PCM, 4), S_OK},
        {"IMA ADPCM with its extra bytes", Audio(WAVE_FORMAT_IMA_ADPCM, 512, 2), S_OK},
        {"video without a format block", Video(FORMAT_None, video::FourccUyvy), S_FALSE},
        {"truncated VIDEOINFOHEADER", Video(FORMAT_VideoInfo, video::FourccUyvy, 8), S_FALSE},
        {"audio with block size 0", Audio(WAVE_FORMAT_PCM, 0), S_FALSE},
        {"WAVEFORMATEX shorter than its extra bytes", Audio(WAVE_FORMAT_IMA_ADPCM, 512, 2, 2), S_FALSE},
        {"a byte stream", stream, S_FALSE},
        {"interleaved DV", interleaved, S_FALSE},
    };
    for (auto& row : rows) EXPECT_EQ(row.expected, in->QueryAccept(&row.mt)) << row.label;
    mux = nullptr;
}

TEST_F(ComTest, EachConnectedStreamGetsAnInputAndAFreeOneFollows)
{
    Cleanup files;
    MuxGraph g;
    g.Source()->AddVideo(VideoShape{}, 1);
    g.Source()->AddAudio(AudioShape{}, 1);
    ASSERT_EQ(S_OK, g.Build(Wide(files.Add("pins.avi"))));
    EXPECT_EQ((std::vector<std::wstring>{L"AVI Out", L"Input 01"}), PinNames(g.Mux().Get()));
    ASSERT_EQ(S_OK, g.RenderSourceToMux());
    EXPECT_EQ((std::vector<std::wstring>{L"AVI Out", L"Input 01", L"Input 02", L"Input 03"}),
              PinNames(g.Mux().Get()));
    ComPtr<IPin> free = FreeInput(g.Mux().Get());
    ASSERT_TRUE(free);
    EXPECT_EQ(L"Input 03", PinName(free.Get()));
    // Straight to the inputs, in the order of the streams: nothing inserted between.
    ComPtr<IPin> first, peer;
    ASSERT_EQ(S_OK, g.Mux()->FindPin(L"Input 01", first.Put()));
    ASSERT_EQ(S_OK, first->ConnectedTo(peer.Put()));
    EXPECT_EQ(L"Video", PinName(peer.Get()));
}

// ---- interfaces -------------------------------------------------------------

TEST_F(ComTest, InterleavingAndMuxSettingsAreKeptAndDroppedFramesAreNotOnTheMux)
{
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, mux.PutVoid()));
    ComPtr<IConfigInterleaving> interleaving;
    ASSERT_EQ(S_OK, mux.QueryTo(interleaving));
    InterleavingMode mode = INTERLEAVE_FULL;
    ASSERT_EQ(S_OK, interleaving->get_Mode(&mode));
    EXPECT_EQ(INTERLEAVE_NONE, mode);
    EXPECT_EQ(S_OK, interleaving->put_Mode(INTERLEAVE_CAPTURE));
    ASSERT_EQ(S_OK, interleaving->get_Mode(&mode));
    EXPECT_EQ(INTERLEAVE_CAPTURE, mode);
    EXPECT_EQ(E_INVALIDARG, interleaving->put_Mode(InterleavingMode(7)));
    REFERENCE_TIME every = 5000000, preroll = 2000000, gotEvery = 0, gotPreroll = 0;
    EXPECT_EQ(S_OK, interleaving->put_Interleaving(&every, &preroll));
    EXPECT_EQ(S_OK, interleaving->get_Interleaving(&gotEvery, &gotPreroll));
    EXPECT_EQ(every, gotEvery);
    EXPECT_EQ(preroll, gotPreroll);

    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(S_OK, mux.QueryTo(config));
    LONG master = 5;
    EXPECT_EQ(S_OK, config->GetMasterStream(&master));
    EXPECT_EQ(-1, master);
    EXPECT_EQ(S_OK, config->SetMasterStream(1));
    EXPECT_EQ(S_OK, config->GetMasterStream(&master));
    EXPECT_EQ(1, master);
    BOOL legacy = FALSE;
    EXPECT_EQ(S_OK, config->GetOutputCompatibilityIndex(&legacy));
    EXPECT_TRUE(legacy);

    // The program finds the frame counters upstream, on the capture filter.
    ComPtr<IAMDroppedFrames> dropped;
    EXPECT_EQ(E_NOINTERFACE, mux.QueryTo(dropped));
    ComPtr<IEnumPins> pins;
    mux->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK)
        EXPECT_EQ(E_NOINTERFACE, pin.QueryTo(dropped)) << PinName(pin.Get()).c_str();
}

// ---- the file -----------------------------------------------------------

void ExpectFramesInOrder(const AviWalk& w)
{
    for (size_t i = 1; i < w.firstBytes.size(); ++i)
        ASSERT_LT(w.firstBytes[i - 1], w.firstBytes[i]) << "frame " << i << " out of order";
}

TEST_F(ComTest, EveryInterleavingModeRunsAndWritesAFinishedFile)
{
    Cleanup files;
    for (InterleavingMode mode :
         {INTERLEAVE_NONE, INTERLEAVE_CAPTURE, INTERLEAVE_FULL, INTERLEAVE_NONE_BUFFERED}) {
        std::string path = files.Add(("mode" + std::to_string(int(mode)) + ".avi").c_str());
        MuxGraph g;
        VideoShape small;
        small.width = 64;
        small.height = 48;
        g.Source()->AddVideo(small, 12);
        g.Source()->AddAudio(AudioShape{}, 12);
        ASSERT_EQ(S_OK, g.Build(Wide(path)));
        ASSERT_EQ(S_OK, g.ConnectSource());
        ComPtr<IConfigInterleaving> interleaving;
        ASSERT_EQ(S_OK, g.Mux().QueryTo(interleaving));
        ASSERT_EQ(S_OK, interleaving->put_Mode(mode));
        ASSERT_EQ(S_OK, g.RunToEnd(20000)) << "mode " << mode;
        AviWalk w = WalkAvi(path);
        EXPECT_TRUE(w.complete) << "mode " << mode;
        EXPECT_EQ(12, w.chunks["00dc"]) << "mode " << mode;
        EXPECT_EQ(12, w.chunks["01wb"]) << "mode " << mode;
    }
}

TEST_F(ComTest, GrowingFileHoldsItsFramesAndPlaceholdersUntilStopFillsThem)
{
    Cleanup files;
    std::string path = files.Add("growing.avi");
    MuxGraph g;
    VideoShape paced;
    paced.width = 64;
    paced.height = 48;
    paced.pacingMs = 10;
    CSyntheticVideo* video = g.Source()->AddVideo(paced, 100000);
    ASSERT_EQ(S_OK, g.Build(Wide(path)));
    ASSERT_EQ(S_OK, g.ConnectSource());
    ASSERT_EQ(S_OK, g.SetCaptureInterleaving());
    ASSERT_TRUE(SUCCEEDED(g.Control()->Run()));
    while (video->m_Sent < 20) Sleep(10);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, g.Mux().QueryTo(seeking));
    LONGLONG position = 0;
    ASSERT_EQ(S_OK, seeking->GetCurrentPosition(&position));

    // A crash now would leave these frames: on disk, in order, under placeholder sizes.
    AviWalk growing = WalkAvi(path);
    ASSERT_EQ(1u, growing.parts.size());
    EXPECT_EQ(0u, growing.parts[0].size);
    EXPECT_EQ(0u, growing.parts[0].moviSize);
    EXPECT_EQ(0u, growing.avihFrames);
    EXPECT_GE(growing.chunks["00dc"], 10);
    EXPECT_EQ(0, growing.chunks["idx1"]);
    ExpectFramesInOrder(growing);
    // The position is the time written: the end of the last frame on disk or a later one.
    EXPECT_GE(position, 10 * paced.frameTime);
    EXPECT_LE(position, (video->m_Sent + 1) * paced.frameTime);
    EXPECT_EQ(E_NOTIMPL, seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, 0));

    ASSERT_TRUE(SUCCEEDED(g.Control()->Stop()));
    AviWalk done = WalkAvi(path);
    EXPECT_TRUE(done.complete);
    EXPECT_NE(0u, done.parts[0].moviSize);
    EXPECT_EQ(1, done.chunks["idx1"]);
    EXPECT_EQ(1, done.chunks["ix00"]);
    EXPECT_GE(done.chunks["00dc"], growing.chunks["00dc"]);
    EXPECT_EQ(uint32_t(done.chunks["00dc"]), done.avihFrames);
    EXPECT_EQ(uint32_t(done.chunks["00dc"]), done.dmlhFrames);
    ExpectFramesInOrder(done);
}

TEST_F(ComTest, CaptureInterleavingWritesEachStreamAsItArrives)
{
    Cleanup files;
    std::string path = files.Add("arrival.avi");
    MuxGraph g;
    VideoShape slow;
    slow.width = 64;
    slow.height = 48;
    slow.pacingMs = 100;
    CSyntheticVideo* video = g.Source()->AddVideo(slow, 1000);
    CSyntheticAudio* audio = g.Source()->AddAudio(AudioShape{}, 200);
    ASSERT_EQ(S_OK, g.Build(Wide(path)));
    ASSERT_EQ(S_OK, g.ConnectSource());
    ASSERT_EQ(S_OK, g.SetCaptureInterleaving());
    ASSERT_TRUE(SUCCEEDED(g.Control()->Run()));
    while (audio->m_Sent < 200) Sleep(10);
    // The sound written, however long the writer takes: the picture's count is what is looked at.
    for (DWORD start = GetTickCount(); WalkAvi(path).chunks["01wb"] < 200 && GetTickCount() - start < 60000;)
        Sleep(20);
    // All the sound is on disk while the picture has only begun: nothing waits for it.
    AviWalk w = WalkAvi(path);
    EXPECT_EQ(200, w.chunks["01wb"]);
    EXPECT_LT(w.chunks["00dc"], 20);
    EXPECT_LE(w.chunks["00dc"], video->m_Sent);
    ASSERT_TRUE(SUCCEEDED(g.Control()->Stop()));
}

TEST_F(ComTest, PauseFinishesTheFileAndRunGoesOnInIt)
{
    Cleanup files;
    std::string path = files.Add("paused.avi");
    MuxGraph g;
    VideoShape paced;
    paced.width = 64;
    paced.height = 48;
    paced.pacingMs = 5;
    CSyntheticVideo* video = g.Source()->AddVideo(paced, 100000);
    ASSERT_EQ(S_OK, g.Build(Wide(path)));
    ASSERT_EQ(S_OK, g.ConnectSource());
    ASSERT_TRUE(SUCCEEDED(g.Control()->Run()));
    while (video->m_Sent < 10) Sleep(5);
    ASSERT_TRUE(SUCCEEDED(g.Control()->Pause()));
    AviWalk paused = WalkAvi(path);
    EXPECT_TRUE(paused.complete);
    EXPECT_EQ(uint32_t(paused.chunks["00dc"]), paused.avihFrames);

    ASSERT_TRUE(SUCCEEDED(g.Control()->Run()));
    int resumedAt = video->m_Sent;
    while (video->m_Sent < resumedAt + 10) Sleep(5);
    ASSERT_TRUE(SUCCEEDED(g.Control()->Stop()));
    EXPECT_EQ(0u, g.ReleaseMuxLast());
    AviWalk done = WalkAvi(path);
    EXPECT_TRUE(done.complete);
    EXPECT_GT(done.chunks["00dc"], paused.chunks["00dc"]);
    EXPECT_EQ(2, done.chunks["ix00"]);  // one for each time the file was finished
    EXPECT_EQ(1, done.chunks["idx1"]);
    EXPECT_EQ(uint32_t(done.chunks["00dc"]), done.avihFrames);
    ExpectFramesInOrder(done);
}

TEST_F(ComTest, RunAfterStopWritesTheNextFileAndLeavesTheFirst)
{
    Cleanup files;
    std::string first = files.Add("first.avi"), second = files.Add("second.avi");
    MuxGraph g;
    VideoShape small;
    small.width = 64;
    small.height = 48;
    g.Source()->AddVideo(small, 30);
    g.Source()->AddAudio(AudioShape{}, 30);
    ASSERT_EQ(S_OK, g.Build(Wide(first)));
    ASSERT_EQ(S_OK, g.ConnectSource());
    ASSERT_EQ(S_OK, g.SetCaptureInterleaving());
    ASSERT_EQ(S_OK, g.RunToEnd(20000));
    AviWalk one = WalkAvi(first);

    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(S_OK, g.Writer().QueryTo(sink));
    ASSERT_EQ(S_OK, sink->SetFileName(Wide(second).c_str(), nullptr));
    ASSERT_EQ(S_OK, g.RunToEnd(20000));
    AviWalk two = WalkAvi(second), firstAgain = WalkAvi(first);
    struct {
        const char* label;
        AviWalk& w;
    } walks[] = {{"first", one}, {"second", two}, {"first after the second", firstAgain}};
    for (auto& f : walks) {
        EXPECT_TRUE(f.w.complete) << f.label;
        EXPECT_EQ(30, f.w.chunks["00dc"]) << f.label;
        EXPECT_EQ(30, f.w.chunks["01wb"]) << f.label;
    }
    EXPECT_EQ(one.fileSize, two.fileSize);
    EXPECT_EQ(one.fileSize, firstAgain.fileSize);
    EXPECT_EQ(0u, g.ReleaseMuxLast());
}

}  // namespace
