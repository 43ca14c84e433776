// The buffers a recording asks of the capture pins, read from the connections
// of the program's real recording graph, and boards that ignore the request or
// lack IAMBufferNegotiation recording as before.
#include <gtest/gtest.h>
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "RecordingKit.h"
#include "graph/CAudDev.h"
#include "graph/CFilterGraph.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "standins/StandInsTestKit.h"
#include "support/GraphReadback.h"
#include "common/ComPtr.h"
#include <uuids.h>
#include <string>

using namespace testsupport;
using reckit::RecFolder;

namespace {

// Board 1 honours the request, board 2 ignores it, board 3 has no IAMBufferNegotiation.
class ThreeBoards : public testing::Environment {
public:
    void SetUp() override
    {
        kit::RigConfig::Clear();
        kit::RigConfig::Set(L"Boards", DWORD(3));
        kit::RigConfig::Set(L"BufferNegotiation2", std::wstring(L"ignore"));
        kit::RigConfig::Set(L"BufferNegotiation3", std::wstring(L"none"));
        ASSERT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
    void TearDown() override
    {
        kit::RigConfig::Clear();
        EXPECT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
};
const auto* const threeBoards = testing::AddGlobalTestEnvironment(new ThreeBoards);

RecFolder& Folder()
{
    static RecFolder folder;
    return folder;
}

// 480i: 640 x 480 UYVY at 30000/1001, sound at 48 kHz.
ProgramDriver& App()
{
    static ProgramDriver* app =
        &ProgramDriver::StartInProcess({{"Setting.ini", "[Menu]\r\nRecPath=" + Folder().Path() + "\r\n"}});
    return *app;
}

void Command(int id)
{
    SendMessageA(App().Window(), WM_COMMAND, id, 0);
}

// The allocator of the connection of a device's capture pin, as its peer's input has it.
ALLOCATOR_PROPERTIES ConnectionAllocator(IBaseFilter* device, const GUID& major)
{
    ALLOCATOR_PROPERTIES props{};
    ComPtr<IPin> pin, peer;
    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
    if (FAILED(TheGraph.pBuilder->FindPin(device, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &major, FALSE, 0,
                                          pin.Put())) ||
        FAILED(pin->ConnectedTo(peer.Put())) ||
        FAILED(peer->QueryInterface(IID_IMemInputPin, input.PutVoid())) ||
        FAILED(input->GetAllocator(allocator.Put())))
        return props;
    allocator->GetProperties(&props);
    return props;
}

}  // namespace

TEST(RecordingBuffers, ASecondOfBuffersReachesTheRecordingGraphAndVariantsRecordAsBefore)
{
    ASSERT_TRUE(App().Window());
    const double frameTime = 333667e-7, second = 1.0;
    const struct {
        int board;
        bool honoured;
    } cases[] = {{1, true}, {2, false}, {3, false}};
    for (auto c : cases) {
        SCOPED_TRACE("board " + std::to_string(c.board));
        Command(Cmd::CapDevNone + c.board);
        ASSERT_EQ(TheMenu->CapDev, Cmd::CapDevNone + c.board);
        const size_t filesBefore = Folder().Recordings().size();
        Command(Cmd::RecStart);
        ASSERT_EQ(TheMenu->RecState, Cmd::RecStop) << "not recording";
        const ALLOCATOR_PROPERTIES video = ConnectionAllocator(TheGraph.CaptureFilter(), MEDIATYPE_Video);
        const ALLOCATOR_PROPERTIES sound =
            ConnectionAllocator(TheGraph.pAudDev->ChosenFilter(), MEDIATYPE_Audio);
        if (c.honoured) {
            // A write that stalls for a second costs no frame: one frame is held
            // by the write, the others take the second's frames.
            EXPECT_GE((video.cBuffers - 1) * frameTime, second) << video.cBuffers << " buffers";
            EXPECT_GE(video.cbBuffer, 640 * 480 * 2);
        } else {
            EXPECT_EQ(video.cBuffers, 3) << "the board's own count";
        }
        // The sound device honours its request whatever the board does: a
        // second of sound in buffers of a frame time.
        EXPECT_GE((sound.cBuffers - 1) * double(sound.cbBuffer), second * 48000 * 4);
        EXPECT_NEAR(sound.cbBuffer, frameTime * 48000 * 4, 4.0);
        App().Pump(2000);
        Command(Cmd::RecStop);
        const auto files = Folder().Recordings();
        ASSERT_EQ(files.size(), filesBefore + 1);
        const reckit::AviInfo avi = reckit::ProbeAvi(Folder().Path() + "\\" + files.back());
        EXPECT_GT(avi.frames, 30) << "the board did not record as before";
        EXPECT_GT(avi.audioSeconds, 1.0);
    }
    // After the recordings the preview's sound is back on the device's own buffers.
    const ALLOCATOR_PROPERTIES preview =
        ConnectionAllocator(TheGraph.pAudDev->ChosenFilter(), MEDIATYPE_Audio);
    EXPECT_LT(preview.cBuffers * double(preview.cbBuffer), 48000 * 4)
        << "the preview's sound keeps a second's latency";
}
