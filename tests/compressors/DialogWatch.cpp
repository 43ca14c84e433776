#include "DialogWatch.h"

#include <algorithm>

namespace cmptest {

namespace {

struct Search {
    DWORD pid;
    const std::vector<HWND>* skip;
    HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid != s->pid || lstrcmpA(cls, "#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    for (HWND done : *s->skip)
        if (done == hwnd) return TRUE;
    s->found = hwnd;
    return FALSE;
}

std::wstring TextOf(HWND hwnd)
{
    wchar_t text[512] = {};
    // WM_GETTEXT by message: it works across threads and processes for controls.
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
    return text;
}

BOOL CALLBACK CollectControl(HWND hwnd, LPARAM param)
{
    Control c;
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    c.cls = cls;
    c.text = TextOf(hwnd);
    c.id = GetDlgCtrlID(hwnd);
    reinterpret_cast<std::vector<Control>*>(param)->push_back(c);
    return TRUE;
}

HWND FindDescendant(HWND dialog, const char* cls, const wchar_t* text)
{
    struct Want {
        const char* cls;
        const wchar_t* text;
        HWND found = nullptr;
    } want{cls, text};
    EnumChildWindows(
        dialog,
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* w = reinterpret_cast<Want*>(param);
            char c[64] = {};
            GetClassNameA(hwnd, c, sizeof c);
            if (lstrcmpiA(c, w->cls) != 0) return TRUE;
            if (w->text && TextOf(hwnd) != w->text) return TRUE;
            w->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&want));
    return want.found;
}

void Click(HWND dialog, const wchar_t* label, int fallbackId)
{
    if (HWND button = FindDescendant(dialog, "Button", label))
        PostMessageW(button, BM_CLICK, 0, 0);
    else
        PostMessageW(dialog, WM_COMMAND, fallbackId, 0);
}

}  // namespace

bool SeenDialog::Has(const std::wstring& text) const
{
    for (const Control& c : controls)
        if (c.text == text) return true;
    return false;
}

std::wstring SeenDialog::TextOf(int id) const
{
    for (const Control& c : controls)
        if (c.id == id) return c.text;
    return L"";
}

DialogWatch::DialogWatch(DialogAction act, DWORD pid)
    : act_(std::move(act)), pid_(pid ? pid : GetCurrentProcessId()), thread_([this] { Run(); })
{}

DialogWatch::~DialogWatch()
{
    stop_ = true;
    thread_.join();
}

std::vector<SeenDialog> DialogWatch::Seen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

bool DialogWatch::WaitFor(size_t count, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (seen_.size() >= count) return true;
        }
        // This thread may own the dialogs' window: keep its messages moving.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    return false;
}

void DialogWatch::PressOk(HWND dialog, const SeenDialog&)
{
    Click(dialog, L"OK", IDOK);
}

void DialogWatch::PressCancel(HWND dialog, const SeenDialog&)
{
    Click(dialog, L"Cancel", IDCANCEL);
}

DialogAction DialogWatch::TypeThenOk(const std::wstring& text)
{
    return [text](HWND dialog, const SeenDialog& seen) {
        if (HWND edit = FindDescendant(dialog, "Edit", nullptr))
            SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                                2000, nullptr);
        PressOk(dialog, seen);
    };
}

void DialogWatch::Run()
{
    while (!stop_) {
        // A closed dialog's handle may come back for a new window.
        for (size_t i = answered_.size(); i-- > 0;) {
            if (IsWindow(answered_[i])) continue;
            answered_.erase(answered_.begin() + static_cast<std::ptrdiff_t>(i));
            answeredAt_.erase(answeredAt_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        AnswerAgainIfStillOpen();
        Search s{pid_, &answered_};
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
        if (s.found) {
            // Let the dialog finish building its controls first.
            Sleep(300);
            SeenDialog seen = Collect(s.found);
            answered_.push_back(s.found);
            answeredAt_.push_back(GetTickCount());
            act_(s.found, seen);
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(std::move(seen));
        }
        Sleep(20);
    }
}

SeenDialog DialogWatch::Collect(HWND dialog)
{
    SeenDialog seen;
    seen.caption = TextOf(dialog);
    EnumChildWindows(dialog, CollectControl, reinterpret_cast<LPARAM>(&seen.controls));
    return seen;
}

// On a loaded machine a dialog may still be building when it is answered, and
// the answer is lost: one still open 2 s after its answer is answered again
// (it is not counted as a second dialog).
void DialogWatch::AnswerAgainIfStillOpen()
{
    for (size_t i = 0; i < answered_.size(); ++i) {
        if (!IsWindowVisible(answered_[i]) || GetTickCount() - answeredAt_[i] < 2000) continue;
        answeredAt_[i] = GetTickCount();
        act_(answered_[i], Collect(answered_[i]));
    }
}

}  // namespace cmptest
