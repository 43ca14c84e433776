// CMediaType ownership and matching, and the pin / media-type enumerators.
#include "TestFilters.h"
#include "TestSupport.h"

TEST(MediaType, CopiesOwnTheirFormatBlock)
{
    CMediaType a = TestType(1280, 720);
    ASSERT_NE(nullptr, a.VideoInfo());
    EXPECT_EQ(1280u * 720 * 2, a.GetSampleSize());
    EXPECT_EQ(static_cast<DWORD>(1280 * 720 * 2), a.VideoInfo()->bmiHeader.biSizeImage);

    CMediaType b = a;
    EXPECT_NE(a.Format(), b.Format());
    EXPECT_TRUE(a == b);
    b.VideoInfo()->bmiHeader.biWidth = 1440;
    EXPECT_FALSE(a == b) << "the format bytes take part in the comparison";
    EXPECT_EQ(1280, a.VideoInfo()->bmiHeader.biWidth);

    CMediaType moved = std::move(b);
    EXPECT_EQ(nullptr, b.Format());
    EXPECT_EQ(1440, moved.VideoInfo()->bmiHeader.biWidth);
    a = moved;
    EXPECT_TRUE(a == moved);

    // A format block shorter than a VIDEOINFOHEADER is no video info.
    CMediaType shortFormat = a;
    ASSERT_EQ(S_OK, shortFormat.SetFormat(a.Format(), sizeof(VIDEOINFOHEADER) - 1));
    EXPECT_EQ(nullptr, shortFormat.VideoInfo());
}

TEST(MediaType, PartialMatchTable)
{
    const CMediaType full = TestType();
    struct Row {
        const char* label;
        GUID major, sub, format;
        bool matches;
    } rows[] = {
        {"all null", GUID_NULL, GUID_NULL, GUID_NULL, true},
        {"major only", MEDIATYPE_Video, GUID_NULL, GUID_NULL, true},
        {"major+sub", MEDIATYPE_Video, MEDIASUBTYPE_UYVY, GUID_NULL, true},
        {"other major", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, false},
        {"other sub", GUID_NULL, MEDIASUBTYPE_YUY2, GUID_NULL, false},
        {"other format", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, false},
    };
    for (const Row& r : rows) {
        CMediaType partial;
        partial.majortype = r.major;
        partial.subtype = r.sub;
        partial.formattype = r.format;
        EXPECT_EQ(r.matches, full.MatchesPartial(&partial)) << r.label;
    }
    EXPECT_FALSE(full.IsPartialType());
    EXPECT_EQ(E_INVALIDARG, CMediaType().SetVideoInfo(MEDIASUBTYPE_UYVY, 0, 10, 16, 0, 0));
}

TEST(Enumerators, PinsAndTypesWithVersionCheck)
{
    auto* source = new peers::CFrameSource(TestType());
    source->AddRef();

    IEnumPins* pins = nullptr;
    ASSERT_EQ(S_OK, source->EnumPins(&pins));
    IPin* got[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, pins->Next(2, got, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(static_cast<IPin*>(source->Stream()), got[0]);
    got[0]->Release();

    // A pin added at run time puts open enumerators out of sync until Reset.
    source->AddStream(L"Preview");
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pins->Next(1, got, &fetched));
    IEnumPins* clone = nullptr;
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pins->Clone(&clone));
    EXPECT_EQ(S_OK, pins->Reset());
    EXPECT_EQ(S_OK, pins->Skip(1));
    ASSERT_EQ(S_OK, pins->Clone(&clone));
    EXPECT_EQ(S_OK, clone->Next(1, got, nullptr));
    PIN_INFO info = {};
    got[0]->QueryPinInfo(&info);
    EXPECT_STREQ(L"Preview", info.achName);
    info.pFilter->Release();
    got[0]->Release();
    EXPECT_EQ(S_FALSE, clone->Skip(1));
    EXPECT_EQ(0u, ReleaseLast(clone));
    EXPECT_EQ(0u, ReleaseLast(pins));

    IPin* found = nullptr;
    EXPECT_EQ(S_OK, source->FindPin(L"Preview", &found));
    found->Release();
    EXPECT_EQ(VFW_E_NOT_FOUND, source->FindPin(L"None", &found));
    EXPECT_EQ(nullptr, found);

    // Media types: exactly the one offered, as task memory; then the end.
    IEnumMediaTypes* types = nullptr;
    ASSERT_EQ(S_OK, source->Stream()->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* mt[2] = {};
    EXPECT_EQ(S_FALSE, types->Next(2, mt, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_TRUE(CMediaType(*mt[0]) == TestType());
    DeleteMediaType(mt[0]);
    EXPECT_EQ(S_FALSE, types->Next(1, mt, nullptr));
    source->Stream()->IncrementTypeVersion();
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Skip(1));
    EXPECT_EQ(0u, ReleaseLast(types));

    EXPECT_EQ(0u, ReleaseLast(source));
}
