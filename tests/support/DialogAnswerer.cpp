#include "support/DialogAnswerer.h"
#include "support/Await.h"

namespace testsupport {

namespace {

// The answerers of this thread: its timer ticks find them here.
thread_local std::vector<DialogAnswerer*>* threadAnswerers = nullptr;

struct Search {
    DWORD pid;
    const std::vector<HWND>* skip;
    const char* caption;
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
    if (s->skip)
        for (HWND done : *s->skip)
            if (done == hwnd) return TRUE;
    if (s->caption) {
        char text[256] = {};
        GetWindowTextA(hwnd, text, sizeof text);
        if (lstrcmpA(text, s->caption) != 0) return TRUE;
    }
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

struct Script {
    std::string caption;
    std::vector<ModalStep> steps;
    size_t next = 0;
    DWORD deadline = 0;
    bool busy = false;
};
Script* script = nullptr;

struct Shown {
    const std::string* caption;
    HWND dialog = nullptr;
    HWND box = nullptr;
};

BOOL CALLBACK CollectShown(HWND hwnd, LPARAM out)
{
    char cls[32] = {}, caption[64] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (lstrcmpA(cls, "#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    GetWindowTextA(hwnd, caption, sizeof(caption));
    auto* shown = reinterpret_cast<Shown*>(out);
    if (*shown->caption == caption)
        shown->dialog = hwnd;
    else
        shown->box = hwnd;
    return TRUE;
}

void CALLBACK ScriptTick(HWND, UINT, UINT_PTR, DWORD)
{
    // A step may itself pump messages; it never runs nested in itself.
    if (!script || script->busy) return;
    Shown shown{&script->caption};
    EnumThreadWindows(GetCurrentThreadId(), CollectShown, reinterpret_cast<LPARAM>(&shown));
    if (script->next < script->steps.size()) {
        if (GetTickCount() > script->deadline) {
            script->next = script->steps.size() + 1;  // failed
        } else {
            script->busy = true;
            if (script->steps[script->next](shown.dialog, shown.box)) ++script->next;
            script->busy = false;
            return;
        }
    }
    // Done or out of time: whatever the script left open is closed.
    // IDNO ends a box of either kind without answering a question with yes.
    if (shown.box)
        PostMessageA(shown.box, WM_COMMAND, IDNO, 0);
    else if (shown.dialog)
        PostMessageA(shown.dialog, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

bool RunModal(const std::string& dialogCaption, const std::function<void()>& open,
              std::vector<ModalStep> steps, DWORD ms)
{
    Script s;
    s.caption = dialogCaption;
    s.steps = std::move(steps);
    s.deadline = GetTickCount() + ms;
    Script* outer = script;
    script = &s;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, ScriptTick);
    open();
    KillTimer(nullptr, timer);
    script = outer;
    return s.next == s.steps.size();
}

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

SeenDialog Describe(HWND dialog)
{
    SeenDialog seen;
    seen.caption = TextOf(dialog);
    EnumChildWindows(dialog, CollectControl, reinterpret_cast<LPARAM>(&seen.controls));
    return seen;
}

bool DialogIdle(HWND dialog, DWORD ms)
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, ms, &answer) != 0;
}

HWND WaitForDialog(DWORD pid, const std::string& caption, DWORD ms)
{
    const DWORD start = GetTickCount();
    HWND found = nullptr;
    testsupport::WaitFor(
        [&] {
            Search s{pid, nullptr, caption.c_str()};
            EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
            return (found = s.found) != nullptr;
        },
        ms);
    const DWORD spent = GetTickCount() - start;
    return found && DialogIdle(found, spent < ms ? ms - spent : 1) ? found : nullptr;
}

::testing::AssertionResult AnswerBox(HWND box, int button, DWORD ms)
{
    PostMessageW(box, WM_COMMAND, button, 0);
    return Await(
        "the box to close after its answer", [&] { return !IsWindow(box); }, [] { return "it still shown"; },
        ms);
}

DialogAnswerer::DialogAnswerer(DialogAction act, DWORD pid)
    : act_(std::move(act)), pid_(pid ? pid : GetCurrentProcessId()), inProcess_(pid_ == GetCurrentProcessId())
{
    if (inProcess_) {
        if (!threadAnswerers) threadAnswerers = new std::vector<DialogAnswerer*>;
        threadAnswerers->push_back(this);
        timer_ = SetTimer(nullptr, 0, 20, Tick);
    } else {
        thread_ = std::thread([this] { Watch(); });
    }
}

DialogAnswerer::~DialogAnswerer()
{
    if (inProcess_) {
        KillTimer(nullptr, timer_);
        auto& list = *threadAnswerers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == this) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
        stop_ = true;
        thread_.join();
    }
}

std::vector<SeenDialog> DialogAnswerer::Seen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

bool DialogAnswerer::Answered()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !seen_.empty();
}

std::wstring DialogAnswerer::Message(size_t i)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return i < seen_.size() ? seen_[i].Message() : std::wstring();
}

::testing::AssertionResult DialogAnswerer::WaitFor(size_t count, DWORD ms)
{
    // This thread may own the dialogs' windows, and its timer answers them:
    // keep its messages moving.
    return Await(
        std::to_string(count) + " dialog(s) answered",
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return seen_.size() >= count;
        },
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            std::string seen = std::to_string(seen_.size()) + " answered";
            Search s{pid_, &answered_, nullptr};
            EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
            if (s.found) seen += ", one shown and not answered";
            return seen;
        },
        ms, Idle::Pump);
}

void DialogAnswerer::PressOk(HWND dialog, const SeenDialog&)
{
    Click(dialog, L"OK", IDOK);
}

void DialogAnswerer::PressCancel(HWND dialog, const SeenDialog&)
{
    Click(dialog, L"Cancel", IDCANCEL);
}

DialogAction DialogAnswerer::Press(int id)
{
    return [id](HWND dialog, const SeenDialog&) { PostMessageW(dialog, WM_COMMAND, id, 0); };
}

DialogAction DialogAnswerer::TypeThenOk(const std::wstring& text)
{
    return [text](HWND dialog, const SeenDialog& seen) {
        if (HWND edit = FindDescendant(dialog, "Edit", nullptr))
            SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                                2000, nullptr);
        PressOk(dialog, seen);
    };
}

void CALLBACK DialogAnswerer::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (!threadAnswerers) return;
    const std::vector<DialogAnswerer*> list = *threadAnswerers;
    for (DialogAnswerer* a : list) a->AnswerNext(2000);
}

void DialogAnswerer::Watch()
{
    while (!stop_) {
        AnswerNext(Ceiling);
        Sleep(20);
    }
}

// Answers the first shown dialog not answered yet, once it is idle in its loop.
void DialogAnswerer::AnswerNext(DWORD idleMs)
{
    // An action may itself handle messages: never nested in itself.
    if (busy_) return;
    busy_ = true;
    // A closed dialog's handle may come back for a new window.
    for (size_t i = answered_.size(); i-- > 0;) {
        if (IsWindow(answered_[i])) continue;
        answered_.erase(answered_.begin() + static_cast<std::ptrdiff_t>(i));
        answeredAt_.erase(answeredAt_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    AnswerAgainIfStillOpen();
    Search s{pid_, &answered_, nullptr};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
    // A dialog of this thread is idle whenever its loop ticks this timer.
    DWORD owner = GetWindowThreadProcessId(s.found, nullptr);
    if (s.found && (owner == GetCurrentThreadId() || DialogIdle(s.found, idleMs))) {
        SeenDialog seen = Describe(s.found);
        answered_.push_back(s.found);
        answeredAt_.push_back(GetTickCount());
        act_(s.found, seen);
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(std::move(seen));
    }
    busy_ = false;
}

// A property frame still building its page may drop an answer: one still open
// 2 s after its answer is answered again (it is not counted as a second dialog).
void DialogAnswerer::AnswerAgainIfStillOpen()
{
    for (size_t i = 0; i < answered_.size(); ++i) {
        if (!IsWindowVisible(answered_[i]) || GetTickCount() - answeredAt_[i] < 2000) continue;
        answeredAt_[i] = GetTickCount();
        act_(answered_[i], Describe(answered_[i]));
    }
}

}  // namespace testsupport
