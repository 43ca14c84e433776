#include "recording/CRec.h"
#include "settings/CMenu.h"
#include "shell/WndProc.h"

CRec::CRec() : pMenu(CMenu::Instance()) {}

CRec::~CRec() = default;

void CRec::OnRecordStart(HWND hwnd)
{
    pMenu->InsertCounterItems();
    SetTimer(hwnd, CounterTimer, CounterPeriodMs, nullptr);
    RecordStart();
    RefreshTitle(hwnd);
}

void CRec::OnRecordStop(HWND hwnd)
{
    DeleteMenu(pMenu->PopupMenu, Cmd::CounterRecorded, MF_BYCOMMAND);
    DeleteMenu(pMenu->PopupMenu, Cmd::CounterDropped, MF_BYCOMMAND);
    KillTimer(hwnd, CounterTimer);
    RecordStop();
    RefreshTitle(hwnd);
}

void CRec::OnRecordTick(HWND hwnd)
{
    int recorded = -1, dropped = 0;
    GetFrameCounts(recorded, dropped);
    pMenu->UpdateCounterItems(recorded, dropped);
    if (pMenu->DrpStop == 8 && dropped > 0) {
        SendMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
        MessageBoxA(hwnd, "欠落フレームを検知したので録画を停止しました　　", "", MB_OK);
    }
}

// The AVI rewiring comes with the recording feature; until then a recording
// keeps the preview as it is.
void CRec::RecordStart() {}

void CRec::RecordStop() {}

void CRec::GetFrameCounts(int& recorded, int& dropped)
{
    recorded = -1;
    dropped = 0;
}
