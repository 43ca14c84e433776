// Answers the dialog windows (message boxes, property frames, codec dialogs)
// that a process shows, the way a person would: once the dialog waits in its
// modal loop, reads its caption and controls, then acts on it.
//
// Dialogs of this process are answered from inside the modal loop that shows
// them: a timer of the thread that made the answerer ticks in every message
// loop of that thread, the dialog's own included, so an answer never comes
// before the dialog is built. Another process's dialogs are watched from a
// thread of the answerer's own; each is answered once its thread has handled a
// message, that is once it waits in its loop.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include "support/WaitFor.h"
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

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
    std::wstring Message() const { return TextOf(0xFFFF); }  // a message box's text
};

// The answer to a dialog; the default presses its OK button.
using DialogAction = std::function<void(HWND dialog, const SeenDialog& seen)>;

class DialogAnswerer {
public:
    // pid 0: this process.
    explicit DialogAnswerer(DialogAction act = PressOk, DWORD pid = 0);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    std::vector<SeenDialog> Seen();
    bool Answered();
    // The message of the i-th box answered, "" before it was.
    std::wstring Message(size_t i = 0);
    // Waits, handling this thread's messages, until count dialogs were answered.
    ::testing::AssertionResult WaitFor(size_t count, DWORD ms = Ceiling);

    static void PressOk(HWND dialog, const SeenDialog&);
    static void PressCancel(HWND dialog, const SeenDialog&);
    // WM_COMMAND with the button's identifier (IDYES, IDNO...): for message boxes.
    static DialogAction Press(int id);
    // The first edit box's new text, then OK.
    static DialogAction TypeThenOk(const std::wstring& text);

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void Watch();
    void AnswerNext(DWORD idleMs);
    void AnswerAgainIfStillOpen();

    DialogAction act_;
    DWORD pid_;
    bool inProcess_;
    bool busy_ = false;
    UINT_PTR timer_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<SeenDialog> seen_;
    std::vector<HWND> answered_;
    std::vector<DWORD> answeredAt_;  // when each of answered_ was answered last
    std::thread thread_;
};

// A script worked from inside a modal loop of this thread. Each step is called
// on every tick of the loop (about 20 ms) with the shown dialog of the caption
// and the shown other dialog (a message box), each null when none; it returns
// true when it is done and the next step may run.
using ModalStep = std::function<bool(HWND dialog, HWND box)>;

// Runs open(), which must enter a modal loop of this thread, and the steps
// inside it. False when the steps did not all finish within ms; whatever is
// still shown is then cancelled (a box by IDNO, the dialog by IDCANCEL) so the
// test goes on, as it is when the last step leaves it open. A step runs only
// while the loop does: the last one may close the dialog.
bool RunModal(const std::string& dialogCaption, const std::function<void()>& open,
              std::vector<ModalStep> steps, DWORD ms = Ceiling);

// Whether the dialog's thread handles messages (it is built and waits in its
// modal loop), within ms.
bool DialogIdle(HWND dialog, DWORD ms = Ceiling);
// A shown dialog of the process with the caption, idle in its loop; null after ms.
HWND WaitForDialog(DWORD pid, const std::string& caption, DWORD ms = Ceiling);
// Presses the button of a shown box by WM_COMMAND and waits until it is gone.
::testing::AssertionResult AnswerBox(HWND box, int button, DWORD ms = Ceiling);
// The caption and controls of a shown dialog.
SeenDialog Describe(HWND dialog);

}  // namespace testsupport
