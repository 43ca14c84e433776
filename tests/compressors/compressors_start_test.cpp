// The real Vireska.exe started with stored compressor choices that cannot be
// bound: a category entry whose class is missing, and a position past the end
// of the category (a codec removed since the choice was stored). Both are
// reported and fall back to uncompressed through the command path, which the
// Setting.ini written at exit shows.
#include <gtest/gtest.h>
#include "Categories.h"
#include "support/DialogAnswerer.h"
#include "compressors/CompressorIds.h"
#include "settings/CMenu.h"
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"
#include <dshow.h>
#include <string>

using namespace cmptest;
using namespace testsupport;

namespace {

const wchar_t VideoMessage[] = L"このビデオコンプレッサは使用できません   \n\n（ 非圧縮に設定します ）";
const wchar_t AudioMessage[] = L"このオーディオコンプレッサは使用できません   \n\n（ 非圧縮に設定します ）";

struct Positions {
    int unusableVideo, videoCount, unusableAudio, audioCount;
};

Positions Rig()
{
    CoInitialize(nullptr);
    auto video = CategoryNames(CLSID_VideoCompressorCategory);
    auto audio = CategoryNames(CLSID_AudioCompressorCategory);
    return {PositionOf(video, standins::UnusableVideoName), static_cast<int>(video.size()),
            PositionOf(audio, standins::UnusableAudioName), static_cast<int>(audio.size())};
}

}  // namespace

TEST(CompressorStart, StoredChoicesThatCannotBeBoundAreReportedAndBecomeUncompressed)
{
    const Positions p = Rig();
    ASSERT_GT(p.unusableVideo, 0);
    ASSERT_GT(p.unusableAudio, 0);
    struct Case {
        const char* label;
        int video, audio;
    } cases[] = {
        {"entry without a class", Cmd::VideoCmpNone + p.unusableVideo, Cmd::AudCmpNone + p.unusableAudio},
        {"position past the end", Cmd::VideoCmpNone + p.videoCount + 1, Cmd::AudCmpNone + p.audioCount + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        WriteText(dir.File("Setting.ini"), "[Menu]\r\nVideoCmp=" + std::to_string(c.video) +
                                               "\r\nAudCmp=" + std::to_string(c.audio) + "\r\n");
        ProgramDriver vireska;
        ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
        ASSERT_NE(vireska.WaitForWindow(), nullptr);
        DialogAnswerer watch(DialogAnswerer::PressOk, vireska.Pid());
        ASSERT_TRUE(watch.WaitFor(2, 20000)) << "two messages expected, saw " << watch.Seen().size();
        Sleep(500);  // the span a third message would show in: two and no more
        std::vector<SeenDialog> seen = watch.Seen();
        ASSERT_EQ(seen.size(), 2u);
        // Video is bound first at start, then audio.
        EXPECT_EQ(seen[0].caption, L"");
        EXPECT_EQ(seen[0].TextOf(0xFFFF), VideoMessage);
        EXPECT_EQ(seen[1].TextOf(0xFFFF), AudioMessage);
        EXPECT_EQ(vireska.Close(), 0);
        std::vector<IniLine> ini = ReadIni(dir.File("Setting.ini"));
        EXPECT_EQ(IniValue(ini, "Menu", "VideoCmp"), std::to_string(Cmd::VideoCmpNone));
        EXPECT_EQ(IniValue(ini, "Menu", "AudCmp"), std::to_string(Cmd::AudCmpNone));
    }
}
