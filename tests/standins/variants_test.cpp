// The board variants a test selects through the rig configuration.
#include "StandInsTestKit.h"
#include "common/VideoFormat.h"

#include "common/Owners.h"

#include <uuids.h>

#include <algorithm>

using namespace kit;

namespace {

class Variant : public StandInsTest {
protected:
    ComPtr<IBaseFilter> AddBoard(const std::wstring& name = L"Stand-in HD Capture")
    {
        ComPtr<IBaseFilter> board = BindDevice(CLSID_VideoInputDeviceCategory, name);
        EXPECT_TRUE(board) << "not listed";
        // Every board is added as "CapDev", as the program does: later ones get VFW_S_DUPLICATE_NAME.
        if (board) {
            EXPECT_TRUE(SUCCEEDED(g.graph->AddFilter(board.Get(), L"CapDev")));
        }
        return board;
    }
    template <class T>
    HRESULT Find(IBaseFilter* board, const GUID* category, REFIID iid, ComPtr<T>& out)
    {
        return g.builder->FindInterface(category, nullptr, board, iid, out.PutVoid());
    }
    void TearDown() override
    {
        EXPECT_EQ(g.Close(), 0u);
        StandInsTest::TearDown();
    }
    Graph g;
};

}  // namespace

TEST_F(Variant, WithoutCrossbarOrTuner)
{
    const struct {
        const wchar_t* key;
        bool crossbar, tuner;
        LONG inputs;
    } cases[] = {
        {L"NoCrossbar", false, true, 0},
        {L"NoTuner", true, false, 2},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.key);
        Configure({{c.key, L"1"}});
        ComPtr<IBaseFilter> board = AddBoard();
        ASSERT_TRUE(board);
        ComPtr<IAMCrossbar> crossbar;
        ComPtr<IAMTVTuner> tuner;
        // Nothing upstream: E_FAIL, as Wine answers for a real board.
        EXPECT_EQ(Find(board.Get(), &LOOK_UPSTREAM_ONLY, IID_IAMCrossbar, crossbar),
                  c.crossbar ? S_OK : E_FAIL);
        EXPECT_EQ(Find(board.Get(), &LOOK_UPSTREAM_ONLY, IID_IAMTVTuner, tuner), c.tuner ? S_OK : E_FAIL);
        if (crossbar) {
            LONG outputs = 0, inputs = 0;
            crossbar->get_PinCounts(&outputs, &inputs);
            EXPECT_EQ(inputs, c.inputs);
            for (LONG i = 0; i < inputs; ++i) {
                LONG related, type;
                crossbar->get_CrossbarPinInfo(TRUE, i, &related, &type);
                EXPECT_NE(type, PhysConn_Video_Tuner);
            }
        }
        g.graph->RemoveFilter(board.Get());
    }
}

TEST_F(Variant, NoDroppedFramesHidesTheCountersFromEverySearch)
{
    Configure({{L"NoDroppedFrames", L"1"}});
    ComPtr<IBaseFilter> board = AddBoard();
    ASSERT_TRUE(board);
    ComPtr<IAMDroppedFrames> counters;
    EXPECT_EQ(board->QueryInterface(IID_IAMDroppedFrames, counters.PutVoid()), E_NOINTERFACE);
    ComPtr<IPin> capture;
    ASSERT_EQ(board->FindPin(L"Capture", capture.Put()), S_OK);
    EXPECT_EQ(capture->QueryInterface(IID_IAMDroppedFrames, counters.PutVoid()), E_NOINTERFACE);
    EXPECT_TRUE(FAILED(Find(board.Get(), &PIN_CATEGORY_CAPTURE, IID_IAMDroppedFrames, counters)));
    g.graph->RemoveFilter(board.Get());
}

TEST_F(Variant, Answer486TurnsA640RequestInto720x486)
{
    Configure({{L"Answer486", L"1"}});
    ComPtr<IBaseFilter> board = AddBoard();
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(Find(board.Get(), &PIN_CATEGORY_CAPTURE, IID_IAMStreamConfig, config), S_OK);
    const struct {
        LONG w, h;
        REFERENCE_TIME d;
        LONG gotW, gotH;
    } cases[] = {
        {640, 480, 333333, 720, 486},   {640, 480, 166833, 720, 486}, {720, 480, 333667, 720, 480},
        {1280, 720, 166833, 1280, 720}, {720, 486, 333667, 720, 486},
    };
    for (auto c : cases) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        ASSERT_EQ(config->GetStreamCaps(1, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
        UniqueMediaType owner(mt);
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
        vih->bmiHeader.biWidth = c.w;
        vih->bmiHeader.biHeight = c.h;
        vih->AvgTimePerFrame = c.d;
        EXPECT_EQ(config->SetFormat(mt), S_OK);
        AM_MEDIA_TYPE* now = nullptr;
        ASSERT_EQ(config->GetFormat(&now), S_OK);
        UniqueMediaType nowOwner(now);
        auto* got = reinterpret_cast<VIDEOINFOHEADER*>(now->pbFormat);
        EXPECT_EQ(got->bmiHeader.biWidth, c.gotW) << c.w << "x" << c.h;
        EXPECT_EQ(got->bmiHeader.biHeight, c.gotH) << c.w << "x" << c.h;
    }
}

TEST_F(Variant, HdycBoardListsNoUyvy)
{
    Configure({{L"Hdyc", L"1"}});
    ComPtr<IBaseFilter> board = AddBoard();
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(Find(board.Get(), &PIN_CATEGORY_CAPTURE, IID_IAMStreamConfig, config), S_OK);
    const GUID& hdyc = video::SubtypeHdyc;
    int count = 0, size = 0, hdycCount = 0;
    config->GetNumberOfCapabilities(&count, &size);
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
        UniqueMediaType owner(mt);
        EXPECT_NE(mt->subtype, MEDIASUBTYPE_UYVY) << i;
        if (mt->subtype == hdyc) {
            ++hdycCount;
            EXPECT_EQ(config->SetFormat(mt), S_OK);
        }
    }
    EXPECT_EQ(hdycCount, 5);
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(config->GetFormat(&now), S_OK);
    EXPECT_EQ(now->subtype, hdyc);
    DeleteMediaType(now);
}

TEST_F(Variant, ElevenBoardsOfTwoModels)
{
    Configure({{L"Boards", L"11"}, {L"Model2", L"capture"}, {L"Name11", L"Eleventh Board"}});
    auto names = DeviceNames(CLSID_VideoInputDeviceCategory);
    std::vector<std::wstring> ours;
    for (auto& n : names)
        if (n.rfind(L"Stand-in HD Capture", 0) == 0 || n == L"Eleventh Board") ours.push_back(n);
    ASSERT_EQ(ours.size(), 11u);
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(std::unique(ours.begin(), ours.end()), ours.end()) << "names repeat";

    ComPtr<IBaseFilter> first = AddBoard(), second = AddBoard(L"Stand-in HD Capture 2"),
                        last = AddBoard(L"Eleventh Board");
    ASSERT_TRUE(first && second && last);
    EXPECT_TRUE(Pin(first.Get(), L"Preview"));
    EXPECT_FALSE(Pin(second.Get(), L"Preview"));
    EXPECT_TRUE(Pin(last.Get(), L"Preview"));
    // Each board has crossbar and tuner of its own.
    ComPtr<IAMTVTuner> t1, t2;
    ASSERT_EQ(Find(first.Get(), &LOOK_UPSTREAM_ONLY, IID_IAMTVTuner, t1), S_OK);
    ASSERT_EQ(Find(second.Get(), &LOOK_UPSTREAM_ONLY, IID_IAMTVTuner, t2), S_OK);
    EXPECT_NE(t1.Get(), t2.Get());
}

TEST_F(Variant, DefaultComesBackWhenTheConfigurationIsCleared)
{
    Configure({{L"Boards", L"3"}, {L"AudioDevices", L"48,mx"}});
    RigConfig::Clear();
    ASSERT_EQ(RigConfig::Reregister(), S_OK);
    auto video = DeviceNames(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(std::count_if(video.begin(), video.end(),
                            [](auto& n) { return n.rfind(L"Stand-in HD Capture", 0) == 0; }),
              1);
    auto audio = DeviceNames(CLSID_AudioInputDeviceCategory);
    EXPECT_EQ(std::count(audio.begin(), audio.end(), std::wstring(L"Stand-in Audio Capture")), 1);
    EXPECT_EQ(std::count(audio.begin(), audio.end(), std::wstring(L"MX A/D Audio Capture")), 0);
}
