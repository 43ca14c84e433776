// The modal parts: the JPEG quality dialog behind "JPG", the two folder
// pickers and the popup menu itself, driven from inside their modal loops.
#include "MenuFixture.h"
#include "app/settings/CMenu.h"
#include "res/resource.h"
#include "support/Screenshot.h"

using namespace menutest;

namespace {

void Click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void PressKey(HWND dialog, UINT key)
{
    // Posted, so the dialog manager of the modal loop sees it as typed.
    HWND target = GetFocus() ? GetFocus() : dialog;
    PostMessageA(target, WM_KEYDOWN, key, 0);
    PostMessageA(target, WM_KEYUP, key, 0xC0000000);
}

BOOL CALLBACK FindStatic(HWND child, LPARAM wanted)
{
    char text[256] = {};
    GetWindowTextA(child, text, sizeof(text));
    if (lstrcmpA(text, reinterpret_cast<const char*>(wanted)) == 0) {
        SetLastError(0xC0DE);
        return FALSE;
    }
    return TRUE;
}

bool HasText(HWND dialog, const char* text)
{
    SetLastError(0);
    EnumChildWindows(dialog, FindStatic, reinterpret_cast<LPARAM>(text));
    return GetLastError() == 0xC0DE;
}

}  // namespace

TEST_F(MenuTest, JpgAsksTheQualityEveryTime)
{
    Start();
    struct Step {
        const char* label;
        std::function<void(HWND)> act;
        int jpgQ;
    };
    const Step steps[] = {
        {"medium", [](HWND d) { Click(d, IDC_JPGQ_MEDIUM); }, 50},
        {"JPG again, Esc keeps the quality", [](HWND d) { PressKey(d, VK_ESCAPE); }, 50},
        {"Enter (IDOK) keeps the quality", [](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); }, 50},
        {"low", [](HWND d) { Click(d, IDC_JPGQ_LOW); }, 20},
        {"high", [](HWND d) { Click(d, IDC_JPGQ_HIGH); }, 80},
        {"medium again", [](HWND d) { Click(d, IDC_JPGQ_MEDIUM); }, 50},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        HWND owner = nullptr;
        char caption[64] = {};
        bool shown = WithDialog([&] { menu->UpdateState(Cmd::PicJpg); },
                                [&](HWND d) {
                                    owner = GetWindow(d, GW_OWNER);
                                    GetWindowTextA(d, caption, sizeof(caption));
                                    s.act(d);
                                });
        EXPECT_TRUE(shown);
        EXPECT_EQ(owner, window);
        EXPECT_STREQ(caption, "JPEG品質設定");
        EXPECT_EQ(JpgQ, s.jpgQ);
        EXPECT_EQ(menu->PicFmt, Cmd::PicJpg);
        EXPECT_TRUE(Checked(Popup(), Cmd::PicJpg));
        EXPECT_FALSE(Checked(Popup(), Cmd::PicBmp));
    }
    auto lines = Finish();
    std::string saved;
    for (auto& l : lines)
        if (l.key == "JpgQ") saved = l.value;
    EXPECT_EQ(saved, "50");
}

TEST_F(MenuTest, BmpShowsNoDialog)
{
    Start("[Menu]\r\nPicFmt=23001\r\n");
    bool shown = WithDialog([&] { menu->UpdateState(Cmd::PicBmp); }, [](HWND) {}, 500);
    EXPECT_FALSE(shown);
    EXPECT_EQ(menu->PicFmt, Cmd::PicBmp);
}

TEST_F(MenuTest, QualityProcedureTakesOnlyItsButtons)
{
    // Straight calls: other commands and messages neither end nor change anything.
    JpgQ = 80;
    EXPECT_EQ(QualityDlgProc(nullptr, WM_INITDIALOG, 0, 0), FALSE);
    EXPECT_EQ(QualityDlgProc(nullptr, WM_COMMAND, MAKEWPARAM(1234, BN_CLICKED), 0), FALSE);
    EXPECT_EQ(JpgQ, 80);
}

TEST_F(MenuTest, CancelledFolderPickerChangesNothing)
{
    Start("[Menu]\r\nRecPath=C:\\recordings\r\nPicPath=C:\\pictures\r\n");
    struct Row {
        const char* title;
        void (CMenu::*choose)();
        int item;
        const char* path;
    };
    const Row rows[] = {
        {"動画の保存先を指定してください", &CMenu::ChooseRecPath, 21, "C:\\recordings"},
        {"静止画の保存先を指定してください", &CMenu::ChoosePicPath, 24, "C:\\pictures"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        bool titled = false;
        HWND owner = nullptr;
        bool shown = WithDialog([&] { (menu.get()->*r.choose)(); },
                                [&](HWND d) {
                                    titled = HasText(d, r.title);
                                    owner = GetWindow(d, GW_OWNER);
                                    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                                });
        EXPECT_TRUE(shown);
        EXPECT_TRUE(titled);
        EXPECT_EQ(owner, window);
        EXPECT_EQ(Text(Popup(), r.item), r.path);
    }
    EXPECT_STREQ(menu->RecPath, "C:\\recordings");
    EXPECT_STREQ(menu->PicPath, "C:\\pictures");
}

TEST_F(MenuTest, ChosenFolderAndItemTextAgree)
{
    Start("[Menu]\r\nRecPath=C:\\recordings\r\n");
    // Whatever the picker offers first: either a folder with a path was taken
    // (field and text change together) or nothing changed.
    WithDialog([&] { menu->ChooseRecPath(); }, [](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(Text(Popup(), Cmd::RecPath), menu->RecPath);
    EXPECT_NE(menu->RecPath[0], '\0');
}

TEST_F(MenuTest, PopupOpensAtTheClickPosition)
{
    Start();
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    POINT click = {37, 21};
    POINT want = click;
    ClientToScreen(window, &want);

    static RECT shownAt;
    static bool seen;
    shownAt = {};
    seen = false;
    UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
        if (HWND popup = FindWindowA("#32768", nullptr); popup && IsWindowVisible(popup)) {
            GetWindowRect(popup, &shownAt);
            seen = true;
            // Kept under artifacts/ for a look at the rendered Japanese texts.
            testsupport::Screenshot::OfScreen(shownAt).Save("menu-popup");
            EndMenu();
        }
    });
    UINT_PTR guard = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    menu->ShowPopup(MAKELPARAM(click.x, click.y));
    KillTimer(nullptr, timer);
    KillTimer(nullptr, guard);
    ASSERT_TRUE(seen);
    EXPECT_EQ(shownAt.left, want.x);
    EXPECT_EQ(shownAt.top, want.y);
}

namespace {

// The pixels of one character drawn in the menu font, black on white.
std::vector<BYTE> Glyph(HFONT font, const wchar_t* text)
{
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(mem, dib);
    HGDIOBJ oldFont = SelectObject(mem, font);
    RECT r = {0, 0, 32, 32};
    FillRect(mem, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawTextW(mem, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    std::vector<BYTE> pixels(static_cast<BYTE*>(bits), static_cast<BYTE*>(bits) + 32 * 32 * 4);
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pixels;
}

}  // namespace

TEST(MenuFont, JapaneseGlyphsRender)
{
    // Without a CJK font every character comes out as the same box (or
    // nothing): two different kanji must give two different, inked pictures.
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    HFONT font = CreateFontIndirectW(&metrics.lfMenuFont);
    const std::vector<BYTE> rec = Glyph(font, L"録"), end = Glyph(font, L"終"), blank = Glyph(font, L" ");
    DeleteObject(font);
    EXPECT_NE(rec, blank);
    EXPECT_NE(end, blank);
    EXPECT_NE(rec, end);
}
