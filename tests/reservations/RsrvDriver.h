// What the reservation tests share: a set clock behind the program's "now", the
// reservation as the dialog shows it, and a script that works the dialog and
// its message boxes from inside their modal loops.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace rsrvtest {

// The program's "now" from here on (seconds default to the middle of the minute).
void SetNow(int year, int month, int day, int hour, int minute, int second = 30);
void UseRealClock();

// A minute as the dialog offers it: the year as its two-digit offset.
struct When {
    int year, month, day, hour, minute;
    bool operator==(const When& o) const
    {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute;
    }
};
struct Entry {
    When start;
    When end;
    int ch;
    bool operator==(const Entry& o) const { return start == o.start && end == o.end && ch == o.ch; }
};

// The combo boxes of a shown "REC_RSRV" dialog.
Entry ReadEntry(HWND dialog);
void WriteEntry(HWND dialog, const Entry& e);
std::vector<std::string> ComboTexts(HWND dialog, int id);
int ComboSelection(HWND dialog, int id);

// The text of the submenu item, as the list writes it.
std::string ItemText(const Entry& e);

// A script worked inside the modal loop of the dialog "録画予約" and its
// message boxes (testsupport::RunModal).
using Step = std::function<bool(HWND dialog, HWND box)>;
bool RunModal(const std::function<void()>& open, std::vector<Step> steps, DWORD timeoutMs = 60000);

// What the dialog made of one entry.
struct Outcome {
    bool shown = false;          // the dialog opened
    std::string message;         // the message box's text; empty when the dialog closed at once
    bool keptAsEntered = false;  // after the message, the dialog was open with the entry unchanged
};
// Opens the dialog through open(), enters e and presses "追加する". After a
// message the dialog is cancelled.
Outcome Add(const std::function<void()>& open, const Entry& e);

// Answers the message box that open() shows with answer; returns its text.
std::string AnswerBox(const std::function<void()>& open, int answer);

std::string BoxText(HWND box);

}  // namespace rsrvtest
