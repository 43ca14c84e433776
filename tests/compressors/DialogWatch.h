// Watches, from a thread of its own, for the dialog windows (message boxes,
// property frames, codec dialogs) that a process shows, and answers each one
// the way a person would: reads its caption and controls, then acts on it.
#pragma once
#include <windows.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cmptest {

struct Control {
    std::string cls;
    std::wstring text;
    int id = 0;
};

struct SeenDialog {
    std::wstring caption;
    std::vector<Control> controls;  // every descendant window, in Z order
    bool Has(const std::wstring& text) const;
    std::wstring TextOf(int id) const;
};

// The answer to a dialog; the default presses its OK button.
using DialogAction = std::function<void(HWND dialog, const SeenDialog& seen)>;

class DialogWatch {
public:
    // pid 0: this process.
    explicit DialogWatch(DialogAction act = PressOk, DWORD pid = 0);
    ~DialogWatch();
    DialogWatch(const DialogWatch&) = delete;
    DialogWatch& operator=(const DialogWatch&) = delete;

    std::vector<SeenDialog> Seen();
    // Waits until count dialogs were answered; false after the timeout.
    bool WaitFor(size_t count, DWORD timeoutMs);

    static void PressOk(HWND dialog, const SeenDialog&);
    static void PressCancel(HWND dialog, const SeenDialog&);
    // The first edit box's new text, then OK.
    static DialogAction TypeThenOk(const std::wstring& text);

private:
    void Run();
    static SeenDialog Collect(HWND dialog);
    void AnswerAgainIfStillOpen();

    DialogAction act_;
    DWORD pid_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<SeenDialog> seen_;
    std::vector<HWND> answered_;
    std::vector<DWORD> answeredAt_;  // when each of answered_ was answered last
    std::thread thread_;
};

}  // namespace cmptest
