// The recorder: rewires the graph through a Smart Tee into an AVI multiplexer
// while a recording runs, and shows the frame counters.
#pragma once
#include <windows.h>

class CMenu;

class CRec {
public:
    CRec();
    virtual ~CRec();

    void OnRecordStart(HWND hwnd);
    void OnRecordStop(HWND hwnd);
    void OnRecordTick(HWND hwnd);

    void RecordStart();
    void RecordStop();
    // Recorded and dropped frames; recorded is negative when no count is available.
    void GetFrameCounts(int& recorded, int& dropped);

    CMenu* pMenu;
};
