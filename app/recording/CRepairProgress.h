// The small window that shows how far the start-up repair has got: which file
// of how many, its name, and the share of it done. Owned by the main window,
// with no close box: it goes when the repair has ended.
#pragma once
#include <windows.h>

class CRepairProgress {
public:
    // Creates and shows the window, centred over owner.
    explicit CRepairProgress(HWND owner);
    virtual ~CRepairProgress();
    CRepairProgress(const CRepairProgress&) = delete;
    CRepairProgress& operator=(const CRepairProgress&) = delete;

    // file counts from 1; permille is the share of that file done.
    void Show(unsigned file, unsigned files, const char* name, unsigned permille);
    // The window itself or one of its controls.
    bool Owns(HWND window) const;

private:
    static bool RegisterOnce(HINSTANCE instance);
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND Wnd = nullptr;
    HWND Text = nullptr;
    HWND Bar = nullptr;
    char Shown[MAX_PATH + 128] = {};
};
