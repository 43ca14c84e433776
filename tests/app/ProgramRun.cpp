#include "ProgramRun.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "standins/StandInsTestKit.h"

ProgramRun::ProgramRun()
{
    GetCurrentDirectoryA(MAX_PATH, oldDir_);
    SetCurrentDirectoryA(dir_.Path().c_str());
}

ProgramRun::~ProgramRun()
{
    graph_.reset();
    if (hwnd_) DestroyWindow(hwnd_);
    if (menu_) DestroyMenu(menu_);
    if (rigChanged_) {
        kit::RigConfig::Clear();
        EXPECT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
    SetCurrentDirectoryA(oldDir_);
}

void ProgramRun::Ini(const std::string& file, const std::string& text)
{
    testsupport::WriteText(dir_.File(file), text);
}

void ProgramRun::Rig(std::initializer_list<std::pair<const wchar_t*, std::wstring>> values)
{
    rigChanged_ = true;
    kit::RigConfig::Clear();
    for (auto& v : values) kit::RigConfig::Set(v.first, v.second);
    ASSERT_EQ(kit::RigConfig::Reregister(), S_OK);
}

CMenu& ProgramRun::Menu()
{
    return *CMenu::Instance();
}

void ProgramRun::Start()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = "ProgramFixture";
        RegisterClassA(&wc);
        registered = true;
    }
    hwnd_ = CreateWindowExA(0, "ProgramFixture", "Vireska", 0x10CA0000, 0, 0, 640, 480, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    menu_ = LoadMenuA(GetModuleHandleA(nullptr), "VIRESKA_MENU");
    CMenu& m = Menu();
    TheMenu = &m;
    // A record that outlives one test: start each as the program's first load.
    m.InputListBuilt = false;
    m.MainWnd = hwnd_;
    m.PopupMenu = GetSubMenu(menu_, 0);
    m.LoadMenuSettings();
    graph_ = std::make_unique<CFilterGraph>();
    graph_->CreateGraph(hwnd_);
}

std::string ProgramRun::ItemText(int id) const
{
    char text[256] = {};
    if (!GetMenuStringA(GetSubMenu(menu_, 0), id, text, sizeof(text), MF_BYCOMMAND)) return "";
    return text;
}

namespace {

// The submenu of popup that holds an item with the identifier.
HMENU FindSubmenu(HMENU popup, int id)
{
    for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) {
        HMENU sub = GetSubMenu(popup, i);
        if (!sub) continue;
        for (int j = 0, m = GetMenuItemCount(sub); j < m; ++j)
            if (static_cast<int>(GetMenuItemID(sub, j)) == id) return sub;
    }
    return nullptr;
}

}  // namespace

std::vector<int> ProgramRun::SubmenuIds(int anyIdInIt) const
{
    std::vector<int> ids;
    HMENU sub = FindSubmenu(GetSubMenu(menu_, 0), anyIdInIt);
    if (!sub) return ids;
    for (int j = 0, m = GetMenuItemCount(sub); j < m; ++j) ids.push_back(GetMenuItemID(sub, j));
    return ids;
}
