// The recorder: rewires the graph through a Smart Tee into an AVI multiplexer
// and file writer while a recording runs, and shows the frame counters.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"
#include "recording/CDiskReserve.h"
#include "recording/CKeepAwake.h"
#include <vector>

class CMenu;

// True once the multiplexer and the file writer exist; they stay in the graph
// until the process ends.
extern bool RecOutputReady;

class CRec {
public:
    CRec();
    virtual ~CRec();

    // Creates the AVI Mux and the File Writer, aimed at the temporary file.
    void CreateOutput(ICaptureGraphBuilder2* builder);
    void SetRecFileName();
    void SetTmpFileName();
    void SetCaptureInterleave();

    void OnRecordStart(HWND hwnd);
    void OnRecordStop(HWND hwnd);
    void OnRecordTick(HWND hwnd);

    void RecordStart();
    void RecordStop();
    // Recorded and dropped frames; both -1 when no counter is found.
    void GetFrameCounts(int& recorded, int& dropped);

    ComPtr<IBaseFilter> pMux;
    ComPtr<IFileSinkFilter> pSink;
    CMenu* pMenu;

private:
    void CreateOutputByHand(IGraphBuilder* graph, const WCHAR* path);
    ComPtr<IBaseFilter> RecordingTee();
    void RemoveAddedFilters();
    bool RefuseUnwritablePath(HWND hwnd);
    void StopWithMessage(HWND hwnd, const char* text);

    CDiskReserve DiskReserve;
    CKeepAwake Awake;
    // The graph's filters when the recording started (after its output was made).
    std::vector<ComPtr<IUnknown>> FiltersBefore;
};
