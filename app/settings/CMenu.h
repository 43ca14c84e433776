// The settings record behind the popup menu, its load from and save to
// Setting.ini [Menu], and the rules that keep check marks, grayed states and
// dynamic items of the menu in step with it. Everything runs on the UI thread.
#pragma once
#include <windows.h>

// Command identifiers of the popup menu. Radio settings hold the identifier of
// the chosen item; the thousands group (Group) names the radio group. Identifiers
// below 100 stand alone.
namespace Cmd {
constexpr int CapDevNone = 1000;  // placeholder; devices CapDevFirst upward
constexpr int CapDevFirst = 1001;
constexpr int InputNone = 2000;   // placeholder "-"; inputs InputFirst to InputLast
constexpr int InputFirst = 2001;  // 2000 + the PhysicalConnectorType of the pin
constexpr int InputTuner = 2001;
constexpr int InputComposite = 2002;
constexpr int InputSVideo = 2003;
constexpr int InputLast = 2014;
constexpr int FrameRate00 = 3000;
constexpr int FrameRate9x = 3001;
constexpr int Res1080p24 = 4000;
constexpr int Res1080i = 4001;
constexpr int Res720p = 4002;
constexpr int Res480p = 4003;
constexpr int Res480i = 4004;
constexpr int ResPsp = 4005;
constexpr int AudDevNone = 5000;  // "do not use"; devices AudDevFirst upward
constexpr int AudDevFirst = 5001;
constexpr int Samp48 = 6000;
constexpr int Samp441 = 6001;
constexpr int SampNone = 6002;  // no rate available; no item carries it
constexpr int Aspect169 = 7000;
constexpr int Aspect43 = 7001;
constexpr int SizeFull = 8000;
constexpr int SizeX2 = 8001;
constexpr int SizeX1 = 8002;
constexpr int SizeX075 = 8003;
constexpr int SizeX05 = 8004;
constexpr int Clip = 9;
constexpr int YCEx = 10;
constexpr int DeintLinear = 11000;
constexpr int DeintCrt = 11001;
constexpr int DeintTelecine = 11002;
constexpr int DeintHw = 11003;
constexpr int DeintNone = 11004;
constexpr int Smooth = 12;
constexpr int TopMost = 13;
constexpr int RecStart = 14000;  // also RecState while idle
constexpr int RecStop = 14001;   // also RecState while recording
constexpr int RsrvNew = 15000;   // reservations RsrvFirst upward
constexpr int RsrvFirst = 15001;
constexpr int CounterRecorded = 16000;
constexpr int CounterDropped = 16001;
constexpr int NoPreview = 17;
constexpr int DrpStop = 18;
constexpr int VideoCmpNone = 19000;  // uncompressed; compressors VideoCmpFirst upward
constexpr int VideoCmpFirst = 19001;
constexpr int AudCmpNone = 20000;  // uncompressed; compressors AudCmpFirst upward
constexpr int AudCmpFirst = 20001;
constexpr int RecPath = 21;
constexpr int Still = 22;
constexpr int PicBmp = 23000;
constexpr int PicJpg = 23001;
constexpr int PicPath = 24;
constexpr int Version = 25;
constexpr int Exit = 26;

// The thousands groups of the identifiers above: id / 1000.
namespace Group {
constexpr int CapDev = 1;
constexpr int Input = 2;
constexpr int FrameRate = 3;
constexpr int Resolution = 4;
constexpr int AudDev = 5;
constexpr int SampRate = 6;
constexpr int AspectRatio = 7;
constexpr int Size = 8;
constexpr int Deint = 11;
constexpr int Rsrv = 15;
constexpr int VideoCmp = 19;
constexpr int AudCmp = 20;
constexpr int PicFmt = 23;
}  // namespace Group
constexpr int GroupOf(int id)
{
    return id / 1000;
}
}  // namespace Cmd

// The values of a toggle setting (Clip, YCEx, Smooth, NoPreview, DrpStop): the
// check flags of its item. Any other value counts as off.
namespace Toggle {
constexpr int Off = MF_UNCHECKED;
constexpr int On = MF_CHECKED;
}  // namespace Toggle

class CMenu {
public:
    // The one record of the process: built on first use, destroyed (and so
    // saved) at process exit.
    static CMenu* Instance();

    // Public so tests can work on a fresh record; the program uses Instance().
    CMenu();
    virtual ~CMenu();

    // Setting.ini [Menu] into the record and the popup menu. Needs MainWnd and
    // PopupMenu set first.
    void LoadMenuSettings();
    // The record into Setting.ini [Menu]. Writes nothing unless the load ran,
    // so a run that never built its window keeps the stored settings.
    void SaveMenuSettings();
    void SetItemText(int id, const char* text);
    // A new string item id in front of the item before (both by command); the
    // dynamic lists (devices, inputs, counters) grow this way.
    bool InsertItem(int before, int id, const char* text);

    // The state update that every command passes before it is dispatched.
    void UpdateState(int id);
    void ShowPopup(LPARAM lParam);
    void ChooseRecPath();
    void ChoosePicPath();
    void InsertCounterItems();
    // recorded < 0: no counts available, both items show "-".
    void UpdateCounterItems(int recorded, int dropped);
    void ClearInputList();
    void AddInputItem(const char* text, int id);
    void SetSampRateAvailability(bool avail441, bool avail48);

    // The settings. Radio fields hold a command identifier; toggles hold 0 or 8
    // (MF_UNCHECKED / MF_CHECKED); Clip 1 means clipping is unavailable.
    HWND MainWnd = nullptr;
    HMENU PopupMenu = nullptr;
    char RecPath[MAX_PATH] = {};
    char PicPath[MAX_PATH] = {};
    int CapDev = 0;
    int Input = 0;
    int FrameRate = 0;
    int SavedInput = 0;
    int InputAnchor = 0;
    int Resolution = 0;
    int AudDev = 0;
    int SampRate = 0;
    int AspectRatio = 0;
    int Size = 0;
    int Deint = 0;
    int VideoCmp = 0;
    int AudCmp = 0;
    int RecState = 0;
    int PicFmt = 0;
    int Clip = 0;
    int Smooth = 0;
    int YCEx = 0;
    int TopMost = 0;
    int NoPreview = 0;
    int DrpStop = 0;
    bool InputListBuilt = false;
    bool Samp48Ena = false;
    bool Samp441Ena = false;

private:
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    int* RadioField(int group);
    void CheckRadio(int group, int id, UINT flag);
    void CheckToggle(int id, int value);
    void Enable(int id, bool enabled);
    void ApplyClipRule(int newSize);
    void SwitchRecordItem(int id, const char* text);
    void ApplyRecordingLock(bool locked);
    void ShowQualityDialog();
    void ChooseFolder(int id, const char* title, char* path);

    bool Loaded = false;
};

extern int JpgQ;  // JPEG quality of still pictures: 20, 50 or 80

INT_PTR CALLBACK QualityDlgProc(HWND, UINT, WPARAM, LPARAM);
