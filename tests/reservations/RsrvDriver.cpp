#include "RsrvDriver.h"
#include "support/DialogAnswerer.h"
#include "recording/CRecRsrv.h"
#include "res/resource.h"
#include <memory>

namespace rsrvtest {

namespace {

SYSTEMTIME fakeNow = {};

void WINAPI FakeLocalTime(LPSYSTEMTIME t)
{
    *t = fakeNow;
}

int Index(int value, int base, int step)
{
    return (value - base) / step;
}

void Select(HWND dialog, int id, int index)
{
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

}  // namespace

void SetNow(int year, int month, int day, int hour, int minute, int second)
{
    fakeNow = {};
    fakeNow.wYear = static_cast<WORD>(year);
    fakeNow.wMonth = static_cast<WORD>(month);
    fakeNow.wDay = static_cast<WORD>(day);
    fakeNow.wHour = static_cast<WORD>(hour);
    fakeNow.wMinute = static_cast<WORD>(minute);
    fakeNow.wSecond = static_cast<WORD>(second);
    ReadLocalTime = FakeLocalTime;
}

void UseRealClock()
{
    ReadLocalTime = GetLocalTime;
}

int ComboSelection(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

std::vector<std::string> ComboTexts(HWND dialog, int id)
{
    std::vector<std::string> texts;
    const int n = static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[32] = {};
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

Entry ReadEntry(HWND d)
{
    return {{ComboSelection(d, IDC_RSRV_START_YEAR), ComboSelection(d, IDC_RSRV_START_MONTH) + 1,
             ComboSelection(d, IDC_RSRV_START_DAY) + 1, ComboSelection(d, IDC_RSRV_START_HOUR),
             ComboSelection(d, IDC_RSRV_START_MINUTE) * 5},
            {ComboSelection(d, IDC_RSRV_END_YEAR), ComboSelection(d, IDC_RSRV_END_MONTH) + 1,
             ComboSelection(d, IDC_RSRV_END_DAY) + 1, ComboSelection(d, IDC_RSRV_END_HOUR),
             ComboSelection(d, IDC_RSRV_END_MINUTE) * 5},
            ComboSelection(d, IDC_RSRV_CHANNEL) + 1};
}

void WriteEntry(HWND d, const Entry& e)
{
    Select(d, IDC_RSRV_START_YEAR, e.start.year);
    Select(d, IDC_RSRV_START_MONTH, Index(e.start.month, 1, 1));
    Select(d, IDC_RSRV_START_DAY, Index(e.start.day, 1, 1));
    Select(d, IDC_RSRV_START_HOUR, e.start.hour);
    Select(d, IDC_RSRV_START_MINUTE, Index(e.start.minute, 0, 5));
    Select(d, IDC_RSRV_CHANNEL, Index(e.ch, 1, 1));
    Select(d, IDC_RSRV_END_YEAR, e.end.year);
    Select(d, IDC_RSRV_END_MONTH, Index(e.end.month, 1, 1));
    Select(d, IDC_RSRV_END_DAY, Index(e.end.day, 1, 1));
    Select(d, IDC_RSRV_END_HOUR, e.end.hour);
    Select(d, IDC_RSRV_END_MINUTE, Index(e.end.minute, 0, 5));
}

std::string ItemText(const Entry& e)
{
    char text[128];
    wsprintfA(text, "%02d/%02d/%02d %02d：%02d　～　%02d/%02d/%02d %02d：%02d　%02dch", e.start.year,
              e.start.month, e.start.day, e.start.hour, e.start.minute, e.end.year, e.end.month, e.end.day,
              e.end.hour, e.end.minute, e.ch);
    return text;
}

std::string BoxText(HWND box)
{
    // The message text of a message box is its static item 0xFFFF.
    char text[512] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    return text;
}

bool RunModal(const std::function<void()>& open, std::vector<Step> steps, DWORD timeoutMs)
{
    return testsupport::RunModal("録画予約", open, std::move(steps), timeoutMs);
}

Outcome Add(const std::function<void()>& open, const Entry& e)
{
    Outcome out;
    bool refused = false;  // a message instead of the dialog
    auto enter = [&](HWND dialog, HWND box) {
        if (box && !dialog) {
            out.message = BoxText(box);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            refused = true;
            return true;
        }
        if (!dialog) return false;
        out.shown = true;
        WriteEntry(dialog, e);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    };
    // Either the dialog closes (kept) or a message shows over it.
    auto settle = [&, answered = false](HWND dialog, HWND box) mutable {
        if (refused) return true;
        if (!answered) {
            if (!box) return !dialog;
            out.message = BoxText(box);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            answered = true;
            return false;
        }
        if (box) return false;
        if (dialog) {
            out.keptAsEntered = ReadEntry(dialog) == e;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return true;
    };
    RunModal(open, {enter, settle});
    return out;
}

std::string AnswerBox(const std::function<void()>& open, int answer)
{
    std::string text;
    RunModal(open, {[&](HWND, HWND box) {
                 if (!box) return false;
                 text = BoxText(box);
                 PostMessageA(box, WM_COMMAND, answer, 0);
                 return true;
             }});
    return text;
}

}  // namespace rsrvtest
