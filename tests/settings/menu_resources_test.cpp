// The resources as the program loads them: the popup menu's entries, texts and
// flags in order, the two dialog templates and the icon.
#include "MenuFixture.h"
#include "app/settings/CMenu.h"
#include "res/resource.h"

using namespace menutest;

namespace {

enum Kind { Item, Separator, Sub };

struct Entry {
    Kind kind;
    int id;                                          // items
    const char* text;                                // items and submenu titles
    std::vector<std::pair<int, const char*>> items;  // submenu contents
};

const std::vector<Entry>& MenuTable()
{
    static const std::vector<Entry> table = {
        {Sub, 0, "キャプチャデバイス", {{Cmd::CapDevNone, ""}}},
        {Sub, 0, "入力信号", {{Cmd::InputNone, "-"}}},
        {Sub,
         0,
         "解像度",
         {{Cmd::Res1080p24, "1080p24"},
          {Cmd::Res1080i, "1080i"},
          {Cmd::Res720p, "720p"},
          {Cmd::Res480p, "480p"},
          {Cmd::Res480i, "480i"},
          {Cmd::ResPsp, "PSP"}}},
        {Sub, 0, "フレームレート調整", {{Cmd::FrameRate00, "xx.00 fps"}, {Cmd::FrameRate9x, "xx.9x fps"}}},
        {Separator, 0, nullptr, {}},
        {Sub, 0, "オーディオデバイス", {{Cmd::AudDevNone, "使わない"}}},
        {Sub, 0, "サンプリングレート", {{Cmd::Samp48, "48.0kHz"}, {Cmd::Samp441, "44.1kHz"}}},
        {Separator, 0, nullptr, {}},
        {Sub, 0, "アスペクト比", {{Cmd::Aspect169, "16：9"}, {Cmd::Aspect43, "4：3"}}},
        {Sub,
         0,
         "表示サイズ",
         {{Cmd::SizeFull, "フルスクリーン"},
          {Cmd::SizeX2, "×2"},
          {Cmd::SizeX1, "×1"},
          {Cmd::SizeX075, "×0.75"},
          {Cmd::SizeX05, "×0.5"}}},
        {Item, Cmd::Clip, "クリッピング", {}},
        {Item, Cmd::TopMost, "常に最前面表示", {}},
        {Separator, 0, nullptr, {}},
        {Item, Cmd::YCEx, "YC伸張", {}},
        {Sub,
         0,
         "インタレース解除",
         {{Cmd::DeintLinear, "線形補間"},
          {Cmd::DeintCrt, "ブラウン管ＴＶ"},
          {Cmd::DeintTelecine, "逆テレシネ"},
          {Cmd::DeintHw, "HWデインタレース"},
          {Cmd::DeintNone, "なし"}}},
        {Item, Cmd::Smooth, "スムージング", {}},
        {Separator, 0, nullptr, {}},
        {Item, Cmd::RecStart, "録画開始　　　　Ctrl+R", {}},
        {Sub, 0, "予約", {{Cmd::RsrvNew, "新規"}}},
        {Item, Cmd::NoPreview, "プレビューなし", {}},
        {Item, Cmd::DrpStop, "欠落フレーム検知で停止", {}},
        {Sub, 0, "映像圧縮", {{Cmd::VideoCmpNone, "非圧縮"}}},
        {Sub, 0, "音声圧縮", {{Cmd::AudCmpNone, "非圧縮"}}},
        {Sub, 0, "保存先", {{Cmd::RecPath, "パス"}}},
        {Separator, 0, nullptr, {}},
        {Item, Cmd::Still, "静止画保存　　　Ctrl+P", {}},
        {Sub, 0, "形式", {{Cmd::PicBmp, "BMP"}, {Cmd::PicJpg, "JPG"}}},
        {Sub, 0, "保存先", {{Cmd::PicPath, "パス"}}},
        {Separator, 0, nullptr, {}},
        {Item, Cmd::Version, nullptr, {}},  // the version and credit line, checked below
        {Separator, 0, nullptr, {}},
        {Item, Cmd::Exit, "終了　　　　　　　　　Esc", {}},
    };
    return table;
}

std::string TextAt(HMENU m, int pos)
{
    char text[512] = {};
    GetMenuStringA(m, pos, text, sizeof(text), MF_BYPOSITION);
    return text;
}

}  // namespace

TEST(MenuResource, EntriesTextsAndFlagsInOrder)
{
    ASSERT_EQ(GetACP(), 932u);
    HMENU bar = LoadBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(TextAt(bar, 0), "Menu");
    HMENU popup = GetSubMenu(bar, 0);
    const auto& table = MenuTable();
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(table.size()));

    for (int pos = 0; pos < static_cast<int>(table.size()); ++pos) {
        const Entry& e = table[pos];
        SCOPED_TRACE("position " + std::to_string(pos));
        UINT state = GetMenuState(popup, pos, MF_BYPOSITION);
        HMENU sub = GetSubMenu(popup, pos);
        // No check mark comes from the resource: they all come from the load.
        EXPECT_FALSE(state & MF_CHECKED);
        if (e.kind == Separator) {
            EXPECT_TRUE(state & MF_SEPARATOR);
            continue;
        }
        if (e.kind == Item) {
            EXPECT_EQ(sub, nullptr);
            EXPECT_EQ(static_cast<int>(GetMenuItemID(popup, pos)), e.id);
            if (e.text) {
                EXPECT_EQ(TextAt(popup, pos), e.text);
            }
            EXPECT_EQ(static_cast<bool>(state & (MF_GRAYED | MF_DISABLED)), e.id == Cmd::Version);
            continue;
        }
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(TextAt(popup, pos), e.text);
        ASSERT_EQ(GetMenuItemCount(sub), static_cast<int>(e.items.size()));
        for (int i = 0; i < static_cast<int>(e.items.size()); ++i) {
            EXPECT_EQ(static_cast<int>(GetMenuItemID(sub, i)), e.items[i].first);
            EXPECT_EQ(TextAt(sub, i), e.items[i].second);
            UINT s = GetMenuState(sub, i, MF_BYPOSITION);
            EXPECT_FALSE(s & MF_CHECKED);
            // The system reads an item of empty text as a separator: the device
            // placeholder 1000 is one, still found by its identifier, never choosable.
            EXPECT_EQ(static_cast<bool>(s & MF_SEPARATOR), e.items[i].first == Cmd::CapDevNone);
            // Otherwise only the input placeholder starts grayed: no input list exists yet.
            if (e.items[i].first != Cmd::CapDevNone) {
                EXPECT_EQ(static_cast<bool>(s & MF_GRAYED), e.items[i].first == Cmd::InputNone);
            }
        }
    }

    // The credit line: version first, disabled but not grayed, so it reads plainly.
    EXPECT_EQ(Text(popup, Cmd::Version).rfind("Ver0.06 ", 0), 0u) << Text(popup, Cmd::Version);
    EXPECT_TRUE(Disabled(popup, Cmd::Version));
    DestroyMenu(bar);
}

TEST(MenuResource, TextsAreStoredAsUtf16)
{
    // Independent of the ANSI code page: the resource itself must hold the
    // right UTF-16, not bytes of another code page widened one by one.
    HMENU bar = LoadBar();
    HMENU popup = GetSubMenu(bar, 0);
    const std::pair<int, const wchar_t*> rows[] = {
        {Cmd::RecStart, L"録画開始\u3000\u3000\u3000\u3000Ctrl+R"},
        {Cmd::Aspect169, L"16\uFF1A9"},
        {Cmd::SizeX05, L"\u00D70.5"},
        {Cmd::DeintCrt, L"ブラウン管\uFF34\uFF36"},
        {26, L"終了\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000Esc"},
    };
    for (const auto& [id, text] : rows) {
        wchar_t got[256] = {};
        GetMenuStringW(popup, id, got, 256, MF_BYCOMMAND);
        EXPECT_STREQ(got, text) << "item " << id;
    }
    DestroyMenu(bar);
}

namespace {

struct Control {
    WORD cls;  // predefined class atom: 0x80 button, 0x82 static, 0x85 combo box
    int id;
    const char* text;
    int x, y, w, h;  // dialog units
    DWORD style;     // bits that must be set
};

struct Template {
    DWORD style = 0;
    int x = 0, y = 0, w = 0, h = 0;
    std::wstring caption, font;
    int pointSize = 0;
    struct Item {
        DWORD style;
        int x, y, w, h, id;
        WORD cls;
        std::wstring text;
    };
    std::vector<Item> items;
};

// The template as stored (DIALOG, not DIALOGEX): dialog units and styles
// exactly as written, before any control adjusts its own window.
Template ReadTemplate(const char* name)
{
    Template t;
    HRSRC res = FindResourceA(nullptr, name, reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (!res) return t;
    auto* p = static_cast<const WORD*>(LockResource(LoadResource(nullptr, res)));
    auto dword = [&] {
        DWORD v = p[0] | (DWORD(p[1]) << 16);
        p += 2;
        return v;
    };
    auto word = [&] { return *p++; };
    auto text = [&] {
        std::wstring s;
        while (*p) s += static_cast<wchar_t>(*p++);
        ++p;
        return s;
    };
    auto align = [&] {
        p = reinterpret_cast<const WORD*>((reinterpret_cast<UINT_PTR>(p) + 3) & ~UINT_PTR(3));
    };
    t.style = dword();
    dword();
    const int count = word();
    t.x = static_cast<short>(word());
    t.y = static_cast<short>(word());
    t.w = static_cast<short>(word());
    t.h = static_cast<short>(word());
    if (*p == 0xFFFF)
        p += 2;
    else
        text();  // menu
    if (*p == 0xFFFF)
        p += 2;
    else
        text();  // class
    t.caption = text();
    if (t.style & DS_SETFONT) {
        t.pointSize = word();
        t.font = text();
    }
    for (int i = 0; i < count; ++i) {
        align();
        Template::Item item;
        item.style = dword();
        dword();
        item.x = static_cast<short>(word());
        item.y = static_cast<short>(word());
        item.w = static_cast<short>(word());
        item.h = static_cast<short>(word());
        item.id = static_cast<short>(word());
        item.cls = 0;
        if (*p == 0xFFFF) {
            item.cls = p[1];
            p += 2;
        } else
            text();
        if (*p == 0xFFFF)
            p += 2;
        else
            item.text = text();
        p += 1 + *p / sizeof(WORD);  // creation data
        t.items.push_back(item);
    }
    return t;
}

std::wstring Wide(const char* cp932)
{
    wchar_t w[256] = {};
    MultiByteToWideChar(932, 0, cp932, -1, w, 256);
    return w;
}

void CheckDialog(const char* name, const char* caption, int w, int h, const std::vector<Control>& expected)
{
    SCOPED_TRACE(name);
    Template t = ReadTemplate(name);
    EXPECT_EQ(t.style & (WS_CAPTION | DS_SETFONT | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | DS_SETFONT))
        << "caption and font only: no system menu, so no close box";
    EXPECT_EQ(t.x, 10);
    EXPECT_EQ(t.y, 10);
    EXPECT_EQ(t.w, w);
    EXPECT_EQ(t.h, h);
    EXPECT_EQ(t.caption, Wide(caption));
    EXPECT_EQ(t.font, L"MS Shell Dlg");
    EXPECT_EQ(t.pointSize, 10);
    ASSERT_EQ(t.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Control& c = expected[i];
        const Template::Item& got = t.items[i];
        SCOPED_TRACE("control " + std::to_string(i) + " (" + std::to_string(c.id) + ")");
        EXPECT_EQ(got.cls, c.cls);
        EXPECT_EQ(got.id, c.id);
        EXPECT_EQ(got.text, Wide(c.text));
        EXPECT_EQ(got.style & c.style, c.style);
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.w, got.h}), (std::vector<int>{c.x, c.y, c.w, c.h}));
    }

    // Created for real: the caption reads back in code page 932.
    HWND dialog = CreateDialogParamA(
        GetModuleHandleA(nullptr), name, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; },
        0);
    ASSERT_NE(dialog, nullptr);
    char text[256] = {};
    GetWindowTextA(dialog, text, sizeof(text));
    EXPECT_STREQ(text, caption);
    EXPECT_FALSE(GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU);
    DestroyWindow(dialog);
}

const WORD ButtonClass = 0x80, StaticClass = 0x82, ComboClass = 0x85;

}  // namespace

TEST(DialogResource, QualityDialog)
{
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
    CheckDialog("JPG_Q", "JPEG品質設定", 120, 34,
                {{ButtonClass, IDC_JPGQ_LOW, "低品質", 10, 10, 30, 14, button},
                 {ButtonClass, IDC_JPGQ_MEDIUM, "中品質", 45, 10, 30, 14, button},
                 {ButtonClass, IDC_JPGQ_HIGH, "高品質", 80, 10, 30, 14, button}});
}

TEST(DialogResource, ReservationDialog)
{
    const DWORD combo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
    std::vector<Control> rows;
    auto labels = [&](std::vector<std::pair<const char*, int>> texts, int y) {
        for (auto& [text, x] : texts) rows.push_back({StaticClass, -1, text, x, y, 20, 10, SS_LEFT});
    };
    auto combos = [&](int first, int count, int y) {
        for (int i = 0; i < count; ++i)
            rows.push_back({ComboClass, first + 1000 * i, "", 32 + 40 * i, y, 25, 280, combo});
    };
    labels({{"開始", 10}, {"年", 59}, {"月", 99}, {"日", 139}, {"時", 179}, {"分", 219}, {"CH", 259}}, 12);
    combos(IDC_RSRV_START_YEAR, 6, 10);
    labels({{"終了", 10}, {"年", 59}, {"月", 99}, {"日", 139}, {"時", 179}, {"分", 219}}, 29);
    combos(IDC_RSRV_END_YEAR, 5, 27);
    rows.push_back({ButtonClass, IDOK, "追加する", 280, 10, 40, 14, button});
    rows.push_back({ButtonClass, IDCANCEL, "キャンセル", 280, 25, 40, 14, button});
    CheckDialog("REC_RSRV", "録画予約", 330, 50, rows);
}

TEST(IconResource, LoadsAtSmallAndLargeSizes)
{
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), "VIRESKA_ICON"), nullptr);
    for (int size : {16, 32, 48}) {
        HICON icon = static_cast<HICON>(
            LoadImageA(GetModuleHandleA(nullptr), "VIRESKA_ICON", IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm = {};
        GetObjectA(info.hbmColor, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}
