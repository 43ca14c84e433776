#include "settings/CMenu.h"
#include "settings/IniPath.h"
#include "shell/CBusyGate.h"
#include <shlobj.h>

int JpgQ = 80;

namespace {

const char Section[] = "Menu";

const char RecStartText[] = "録画開始　　　　Ctrl+R";
const char RecStopText[] = "録画停止　　　　Ctrl+S";
const char RecordedNone[] = "録画フレーム数　-";
const char DroppedNone[] = "欠落フレーム数　-";

// Identifier ranges (inclusive) grayed while a recording runs: everything that
// would rebuild the graph or change where files go. A range reaches one past its
// last item, or over the room of its dynamic list; identifiers no item carries
// are passed over.
struct IdRange {
    int first, last;
};
const IdRange RecordingLock[] = {
    {Cmd::CapDevNone, Cmd::CapDevNone + 11},
    {Cmd::InputNone, Cmd::InputLast + 1},
    {Cmd::FrameRate00, Cmd::FrameRate9x + 1},
    {Cmd::Res1080p24, Cmd::ResPsp + 1},
    {Cmd::AudDevNone, Cmd::AudDevNone + 11},
    {Cmd::Samp48, Cmd::SampNone + 1},
    {Cmd::Smooth, Cmd::Smooth},
    {Cmd::YCEx, Cmd::YCEx},
    {Cmd::DeintLinear, Cmd::DeintNone + 1},
    {Cmd::NoPreview, Cmd::NoPreview},
    {Cmd::DrpStop, Cmd::DrpStop},
    {Cmd::VideoCmpNone, Cmd::VideoCmpNone + 51},
    {Cmd::AudCmpNone, Cmd::AudCmpNone + 51},
    {Cmd::RecPath, Cmd::RecPath},
    {Cmd::Still, Cmd::Still},
    {Cmd::PicBmp, Cmd::PicJpg + 1},
    {Cmd::PicPath, Cmd::PicPath},
};

// Check marks follow the reading of the field, so a hand-edited value other
// than 0 or 8 shows unchecked, as it counts as off. The raw value is never
// passed as menu flags: a stray MF_BYPOSITION bit would address another item.
UINT ToggleFlag(int value)
{
    return value == MF_CHECKED ? MF_CHECKED : MF_UNCHECKED;
}

// ini is empty when Setting.ini's path does not fit: the defaults hold.
int ReadInt(const char* key, int fallback, const char* ini)
{
    if (!*ini) return fallback;
    return static_cast<int>(GetPrivateProfileIntA(Section, key, fallback, ini));
}

void ReadPath(const char* key, const char* fallback, char out[MAX_PATH], const char* ini)
{
    if (!*ini)
        lstrcpynA(out, fallback, MAX_PATH);
    else
        GetPrivateProfileStringA(Section, key, fallback, out, MAX_PATH, ini);
}

void WriteInt(const char* key, int value, const char* ini)
{
    char text[16];
    wsprintfA(text, "%d", value);
    WritePrivateProfileStringA(Section, key, text, ini);
}

// A string item's description; id < 0 leaves the identifier out of the mask.
MENUITEMINFOA StringItem(int id, const char* text)
{
    MENUITEMINFOA mii = {};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_TYPE | (id >= 0 ? MIIM_ID : 0);
    mii.fType = MFT_STRING;
    mii.wID = id >= 0 ? static_cast<UINT>(id) : 0;
    mii.dwTypeData = const_cast<char*>(text);
    return mii;
}

bool InsertItemBefore(HMENU menu, int before, int id, const char* text)
{
    MENUITEMINFOA mii = StringItem(id, text);
    return InsertMenuItemA(menu, static_cast<UINT>(before), FALSE, &mii) != FALSE;
}

bool HasItem(HMENU menu, int id)
{
    return GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) != static_cast<UINT>(-1);
}

}  // namespace

CMenu* CMenu::Instance()
{
    static CMenu menu;
    return &menu;
}

CMenu::CMenu() = default;

CMenu::~CMenu()
{
    SaveMenuSettings();
}

void CMenu::LoadMenuSettings()
{
    char ini[MAX_PATH];
    (void)IniPath("Setting.ini", ini);  // empty when it does not fit: the defaults
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);

    // Device, audio device and compressor items do not exist yet: their
    // owners check them when they make the items.
    CapDev = ReadInt("CapDev", Cmd::CapDevFirst, ini);
    Input = Cmd::InputNone;
    SavedInput = ReadInt("Input", Cmd::InputNone, ini);
    InputAnchor = Cmd::InputNone;
    Resolution = ReadInt("Resolution", Cmd::Res480i, ini);
    CheckRadio(Cmd::Group::Resolution, Resolution, MF_CHECKED);
    FrameRate = ReadInt("FrameRate", Cmd::FrameRate9x, ini);
    CheckRadio(Cmd::Group::FrameRate, FrameRate, MF_CHECKED);
    AudDev = ReadInt("AudDev", Cmd::AudDevFirst, ini);
    SampRate = ReadInt("SampRate", Cmd::Samp48, ini);
    CheckRadio(Cmd::Group::SampRate, SampRate, MF_CHECKED);
    AspectRatio = ReadInt("AspectRatio", Cmd::Aspect169, ini);
    CheckRadio(Cmd::Group::AspectRatio, AspectRatio, MF_CHECKED);
    Size = ReadInt("Size", Cmd::SizeX1, ini);
    CheckRadio(Cmd::Group::Size, Size, MF_CHECKED);
    Clip = ReadInt("Clip", MF_GRAYED, ini);
    if (Clip == MF_GRAYED)
        Enable(Cmd::Clip, false);
    else
        CheckToggle(Cmd::Clip, Clip);
    TopMost = ReadInt("TopMost", 0, ini);
    CheckToggle(Cmd::TopMost, TopMost);
    YCEx = ReadInt("YCEx", 0, ini);
    CheckToggle(Cmd::YCEx, YCEx);
    Deint = ReadInt("Deint", Cmd::DeintNone, ini);
    CheckRadio(Cmd::Group::Deint, Deint, MF_CHECKED);
    if (Deint == Cmd::DeintTelecine) Enable(Cmd::Still, false);
    Smooth = ReadInt("Smooth", 0, ini);
    CheckToggle(Cmd::Smooth, Smooth);
    RecState = Cmd::RecStart;
    NoPreview = ReadInt("NoPreview", 0, ini);
    CheckToggle(Cmd::NoPreview, NoPreview);
    DrpStop = ReadInt("DrpStop", 0, ini);
    CheckToggle(Cmd::DrpStop, DrpStop);
    VideoCmp = ReadInt("VideoCmp", Cmd::VideoCmpNone, ini);
    AudCmp = ReadInt("AudCmp", Cmd::AudCmpNone, ini);
    ReadPath("RecPath", cwd, RecPath, ini);
    SetItemText(Cmd::RecPath, RecPath);
    PicFmt = ReadInt("PicFmt", Cmd::PicBmp, ini);
    CheckRadio(Cmd::Group::PicFmt, PicFmt, MF_CHECKED);
    JpgQ = ReadInt("JpgQ", 80, ini);
    ReadPath("PicPath", cwd, PicPath, ini);
    SetItemText(Cmd::PicPath, PicPath);

    Loaded = true;
}

void CMenu::SaveMenuSettings()
{
    // Before the load the record holds no settings: writing it would replace
    // the stored ones with zeros.
    if (!Loaded) return;

    char ini[MAX_PATH];
    // A cut path would name another file: nothing is written then.
    if (!IniPath("Setting.ini", ini)) return;
    WriteInt("CapDev", CapDev, ini);
    // Without an input list the input read at start is kept.
    WriteInt("Input", Input == Cmd::InputNone ? SavedInput : Input, ini);
    WriteInt("Resolution", Resolution, ini);
    WriteInt("FrameRate", FrameRate, ini);
    WriteInt("AudDev", AudDev, ini);
    WriteInt("SampRate", SampRate, ini);
    WriteInt("AspectRatio", AspectRatio, ini);
    WriteInt("Size", Size, ini);
    WriteInt("Clip", Clip, ini);
    WriteInt("TopMost", TopMost, ini);
    WriteInt("YCEx", YCEx, ini);
    WriteInt("Deint", Deint, ini);
    WriteInt("Smooth", Smooth, ini);
    WriteInt("NoPreview", NoPreview, ini);
    WriteInt("DrpStop", DrpStop, ini);
    WriteInt("VideoCmp", VideoCmp, ini);
    WriteInt("AudCmp", AudCmp, ini);
    WritePrivateProfileStringA(Section, "RecPath", RecPath, ini);
    WriteInt("PicFmt", PicFmt, ini);
    WriteInt("JpgQ", JpgQ, ini);
    WritePrivateProfileStringA(Section, "PicPath", PicPath, ini);
}

bool CMenu::InsertItem(int before, int id, const char* text)
{
    return InsertItemBefore(PopupMenu, before, id, text);
}

void CMenu::SetItemText(int id, const char* text)
{
    MENUITEMINFOA mii = StringItem(-1, text);
    SetMenuItemInfoA(PopupMenu, static_cast<UINT>(id), FALSE, &mii);
}

int* CMenu::RadioField(int group)
{
    switch (group) {
    case Cmd::Group::CapDev:
        return &CapDev;
    case Cmd::Group::Input:
        return &Input;
    case Cmd::Group::FrameRate:
        return &FrameRate;
    case Cmd::Group::Resolution:
        return &Resolution;
    case Cmd::Group::AudDev:
        return &AudDev;
    case Cmd::Group::SampRate:
        return &SampRate;
    case Cmd::Group::AspectRatio:
        return &AspectRatio;
    case Cmd::Group::Size:
        return &Size;
    case Cmd::Group::Deint:
        return &Deint;
    case Cmd::Group::VideoCmp:
        return &VideoCmp;
    case Cmd::Group::AudCmp:
        return &AudCmp;
    case Cmd::Group::PicFmt:
        return &PicFmt;
    default:
        return nullptr;
    }
}

// A radio value from a hand-edited file may name an item of another group (or
// 0, which separators carry): only identifiers of the group's own thousand are
// touched, so such a value leaves the group without a check mark and nothing else.
void CMenu::CheckRadio(int group, int id, UINT flag)
{
    if (Cmd::GroupOf(id) != group) return;
    CheckMenuItem(PopupMenu, static_cast<UINT>(id), MF_BYCOMMAND | flag);
}

void CMenu::CheckToggle(int id, int value)
{
    UINT flag = id == Cmd::TopMost ? (value != 0 ? MF_CHECKED : MF_UNCHECKED) : ToggleFlag(value);
    CheckMenuItem(PopupMenu, static_cast<UINT>(id), MF_BYCOMMAND | flag);
}

void CMenu::Enable(int id, bool enabled)
{
    EnableMenuItem(PopupMenu, static_cast<UINT>(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void CMenu::ApplyClipRule(int newSize)
{
    if (Size == Cmd::SizeFull && newSize != Cmd::SizeFull) Clip = MF_GRAYED;
    if (Size != Cmd::SizeFull && newSize == Cmd::SizeFull) Clip = MF_UNCHECKED;
    Enable(Cmd::Clip, Clip != MF_GRAYED);
    // Full screen chosen again while in full screen keeps clipping as it was,
    // so the check mark follows Clip rather than being dropped.
    CheckToggle(Cmd::Clip, Clip);
}

void CMenu::UpdateState(int id)
{
    const int group = Cmd::GroupOf(id);
    if (int* field = RadioField(group)) {
        if (group == Cmd::Group::Size) ApplyClipRule(id);
        if (group == Cmd::Group::Deint) Enable(Cmd::Still, id != Cmd::DeintTelecine);
        // The quality is asked each time, also when JPG is already the format.
        if (id == Cmd::PicJpg) ShowQualityDialog();
        CheckRadio(group, *field, MF_UNCHECKED);
        CheckRadio(group, id, MF_CHECKED);
        *field = id;
    }

    int* toggle = nullptr;
    switch (id) {
    case Cmd::Clip:
        toggle = Clip == MF_GRAYED ? nullptr : &Clip;
        break;  // grayed: not choosable
    case Cmd::YCEx:
        toggle = &YCEx;
        break;
    case Cmd::Smooth:
        toggle = &Smooth;
        break;
    case Cmd::TopMost:
        toggle = &TopMost;
        break;
    case Cmd::NoPreview:
        toggle = &NoPreview;
        break;
    case Cmd::DrpStop:
        toggle = &DrpStop;
        break;
    default:
        break;
    }
    if (toggle) {
        *toggle = *toggle != 0 ? MF_UNCHECKED : MF_CHECKED;
        CheckToggle(id, *toggle);
    }

    // The record item is found under its current identifier, so a repeated
    // start (or stop) leaves the same state.
    if (id == Cmd::RecStart) {
        SwitchRecordItem(Cmd::RecStop, RecStopText);
        ApplyRecordingLock(true);
    } else if (id == Cmd::RecStop) {
        SwitchRecordItem(Cmd::RecStart, RecStartText);
        ApplyRecordingLock(false);
    }
}

void CMenu::SwitchRecordItem(int id, const char* text)
{
    // Only 14000 and 14001 ever name the record item; before the load RecState
    // is 0, the identifier of every separator.
    if (RecState == Cmd::RecStart || RecState == Cmd::RecStop) {
        MENUITEMINFOA mii = StringItem(id, text);
        SetMenuItemInfoA(PopupMenu, static_cast<UINT>(RecState), FALSE, &mii);
    }
    RecState = id;
}

void CMenu::ApplyRecordingLock(bool locked)
{
    for (const IdRange& range : RecordingLock) {
        for (int id = range.first; id <= range.last; ++id) {
            if (id == Cmd::InputNone) continue;
            if (id == Cmd::Samp48 && !Samp48Ena) continue;
            if (id == Cmd::Samp441 && !Samp441Ena) continue;
            if (!locked && id == Cmd::Still && Deint == Cmd::DeintTelecine) continue;
            Enable(id, !locked);
        }
    }
}

void CMenu::ShowPopup(LPARAM lParam)
{
    POINT pt = {static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
    ClientToScreen(MainWnd, &pt);
    TrackPopupMenu(PopupMenu, 0, pt.x, pt.y, 0, MainWnd, nullptr);
}

void CMenu::ChooseRecPath()
{
    ChooseFolder(Cmd::RecPath, "動画の保存先を指定してください", RecPath);
}

void CMenu::ChoosePicPath()
{
    ChooseFolder(Cmd::PicPath, "静止画の保存先を指定してください", PicPath);
}

void CMenu::ChooseFolder(int id, const char* title, char* path)
{
    IMalloc* malloc = nullptr;
    if (FAILED(SHGetMalloc(&malloc)) || !malloc) return;

    BROWSEINFOA bi = {};
    bi.hwndOwner = MainWnd;
    bi.lpszTitle = title;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    CBusyGate::ModalScope modal;
    if (LPITEMIDLIST item = SHBrowseForFolderA(&bi)) {
        // Resolve into a scratch buffer: a failed resolution may clear its
        // buffer, and the folder in use must survive a choice without a path.
        char chosen[MAX_PATH] = {};
        if (SHGetPathFromIDListA(item, chosen) && chosen[0] != '\0') {
            lstrcpynA(path, chosen, MAX_PATH);
            SetItemText(id, path);
        }
        malloc->Free(item);
    }
    malloc->Release();
}

void CMenu::InsertCounterItems()
{
    // Inserting twice would leave a second pair that the stop never deletes.
    if (!HasItem(PopupMenu, Cmd::CounterRecorded))
        InsertItemBefore(PopupMenu, Cmd::NoPreview, Cmd::CounterRecorded, RecordedNone);
    if (!HasItem(PopupMenu, Cmd::CounterDropped))
        InsertItemBefore(PopupMenu, Cmd::NoPreview, Cmd::CounterDropped, DroppedNone);
    SetItemText(Cmd::CounterRecorded, RecordedNone);
    SetItemText(Cmd::CounterDropped, DroppedNone);
    // Disabled, not grayed: the counts stay readable.
    EnableMenuItem(PopupMenu, Cmd::CounterRecorded, MF_BYCOMMAND | MF_DISABLED);
    EnableMenuItem(PopupMenu, Cmd::CounterDropped, MF_BYCOMMAND | MF_DISABLED);
}

void CMenu::UpdateCounterItems(int recorded, int dropped)
{
    if (recorded < 0) {
        SetItemText(Cmd::CounterRecorded, RecordedNone);
        SetItemText(Cmd::CounterDropped, DroppedNone);
        return;
    }
    char text[256];
    wsprintfA(text, "録画フレーム数　%d", recorded);
    SetItemText(Cmd::CounterRecorded, text);
    wsprintfA(text, "欠落フレーム数　%d", dropped);
    SetItemText(Cmd::CounterDropped, text);
}

void CMenu::ClearInputList()
{
    if (InputListBuilt) {
        if (!InsertItemBefore(PopupMenu, Input, Cmd::InputNone, "-"))
            InsertItemBefore(PopupMenu, InputAnchor, Cmd::InputNone, "-");
        // A device may report one connector type twice: delete every copy.
        for (int id = Cmd::InputFirst; id <= Cmd::InputLast; ++id)
            while (DeleteMenu(PopupMenu, static_cast<UINT>(id), MF_BYCOMMAND)) {}
        SavedInput = Input;
    }
    Input = Cmd::InputNone;
    Enable(Cmd::InputNone, false);
    InputAnchor = Cmd::InputNone;
    InputListBuilt = false;
}

void CMenu::AddInputItem(const char* text, int id)
{
    // Only 2001 to 2014 are taken out again by the clear.
    if (id < Cmd::InputFirst || id > Cmd::InputLast) return;
    if (!InsertItemBefore(PopupMenu, InputAnchor, id, text)) return;
    DeleteMenu(PopupMenu, Cmd::InputNone, MF_BYCOMMAND);
    // The check mark follows each new item until the remembered input appears.
    if (SavedInput == Cmd::InputNone || SavedInput != Input) {
        CheckMenuItem(PopupMenu, static_cast<UINT>(InputAnchor), MF_BYCOMMAND | MF_UNCHECKED);
        Input = id;
        CheckMenuItem(PopupMenu, static_cast<UINT>(id), MF_BYCOMMAND | MF_CHECKED);
    }
    InputListBuilt = true;
    InputAnchor = id;
}

void CMenu::SetSampRateAvailability(bool avail441, bool avail48)
{
    Enable(Cmd::Samp441, avail441);
    Enable(Cmd::Samp48, avail48);
    CheckMenuItem(PopupMenu, Cmd::Samp441, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(PopupMenu, Cmd::Samp48, MF_BYCOMMAND | MF_UNCHECKED);
    if (!avail441 && !avail48)
        SampRate = Cmd::SampNone;
    else if (!avail441)
        SampRate = Cmd::Samp48;
    else if (!avail48)
        SampRate = Cmd::Samp441;
    else if (SampRate == Cmd::SampNone)
        SampRate = Cmd::Samp48;
    CheckRadio(Cmd::Group::SampRate, SampRate, MF_CHECKED);
    Samp441Ena = avail441;
    Samp48Ena = avail48;
}

void CMenu::ShowQualityDialog()
{
    HINSTANCE instance = MainWnd ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(MainWnd, GWLP_HINSTANCE))
                                 : GetModuleHandleA(nullptr);
    DialogBoxParamA(instance, "JPG_Q", MainWnd, QualityDlgProc, 0);
}

INT_PTR CALLBACK QualityDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == 20 || id == 50 || id == 80) {
        JpgQ = id;  // a button's identifier is the quality it stands for
        EndDialog(dialog, 1);
        return TRUE;
    }
    // Enter and Esc arrive as IDOK and IDCANCEL: close, keep the quality.
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}
