// One run of the program's graph, built in the test process: a working directory of the
// test's own with the INI files it writes, the real popup menu and settings
// record, a window, and a CFilterGraph made as the program makes it.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include "graph/CFilterGraph.h"
#include "graph/CVMR.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "support/TestFiles.h"
#include <map>
#include <memory>
#include <string>

class ProgramRun {
public:
    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Writes an INI file of the working directory before Start.
    void Ini(const std::string& file, const std::string& text);
    // Board configuration of the test rig (values of HKCU\Software\Vireska\TestRig).
    void Rig(std::initializer_list<std::pair<const wchar_t*, std::wstring>> values);
    // Loads the settings into the menu and creates and builds the graph.
    void Start();

    CMenu& Menu();
    IGraphBuilder* Graph() const { return graph_->pGraph.Get(); }
    CFilterGraph& G() { return *graph_; }
    HWND Window() const { return hwnd_; }
    // Menu item text by command, "" when absent.
    std::string ItemText(int id) const;
    // Identifiers of a submenu's items, top to bottom.
    std::vector<int> SubmenuIds(int anyIdInIt) const;

private:
    testsupport::TempDir dir_;
    char oldDir_[MAX_PATH] = {};
    HWND hwnd_ = nullptr;
    HMENU menu_ = nullptr;
    std::unique_ptr<CFilterGraph> graph_;
    bool rigChanged_ = false;
};
