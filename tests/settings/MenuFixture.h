// A fresh settings record on the real popup menu, in a working directory of its
// own, with readers for item states and a driver for the modal dialogs.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "settings/CMenu.h"
#include "support/TestFiles.h"

namespace menutest {

HMENU LoadBar();  // "VIRESKA_MENU"; its first submenu is the popup

bool Exists(HMENU m, int id);
bool Checked(HMENU m, int id);
bool Grayed(HMENU m, int id);
bool Disabled(HMENU m, int id);  // MF_DISABLED without MF_GRAYED
std::string Text(HMENU m, int id);
std::vector<int> ItemIds(HMENU m);  // by position; submenus read as -1, separators 0
HMENU SubmenuWith(HMENU popup, int id);

// Runs open() (which must enter a modal loop) and, once a dialog of this thread
// shows, act(dialog) from inside that loop. Returns false when no dialog showed
// within the timeout (the dialog is then closed so the test goes on).
bool WithDialog(const std::function<void()>& open, const std::function<void(HWND)>& act,
                DWORD timeoutMs = 10000);

class MenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Writes Setting.ini (when ini is given), then a new record loads it.
    void Start(const char* ini = nullptr);
    // Destroys the record (which saves) and reads Setting.ini back.
    std::vector<testsupport::IniLine> Finish();

    HMENU Popup() const { return menu->PopupMenu; }
    std::string Cwd() const { return dir->Path(); }
    std::string IniFile() const { return dir->File("Setting.ini"); }

    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<CMenu> menu;
    HWND window = nullptr;
    HMENU bar = nullptr;

private:
    char savedCwd_[MAX_PATH] = {};
};

}  // namespace menutest
