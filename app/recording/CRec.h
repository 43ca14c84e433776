// The recorder: rewires the graph through a Smart Tee into an AVI multiplexer
// and file writer while a recording runs, and shows the frame counters.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"
#include "recording/CDiskReserve.h"
#include "recording/CKeepAwake.h"
#include "recording/CRecDescription.h"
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
    // Aims the writer at a free name in RecPath; false when there is none or
    // the writer refused it.
    bool SetRecFileName();
    void SetTmpFileName();
    void SetCaptureInterleave();

    void OnRecordStart(HWND hwnd);
    void OnRecordStop(HWND hwnd);
    void OnRecordTick(HWND hwnd);

    enum class StartResult { Started, NoOutput, NoFileName, NoVideo, RunFailed };
    StartResult RecordStart();
    void RecordStop();
    // The graph reported a fatal error or a lost device while recording: stop
    // as the stop command does, then say so and name the file.
    void OnGraphFailure(HWND hwnd, bool deviceLost);
    // Recorded and dropped frames; both -1 when no counter is found.
    void GetFrameCounts(int& recorded, int& dropped);
    // The file of the recording that runs or ran last ("" before the first).
    const char* RecPath() const { return RecFile; }

    ComPtr<IBaseFilter> pMux;
    ComPtr<IFileSinkFilter> pSink;
    CMenu* pMenu;

private:
    HRESULT AimWriter(const char* path);
    bool MuxRunning() const;
    void CreateOutputByHand(IGraphBuilder* graph, const WCHAR* path);
    ComPtr<IBaseFilter> RecordingTee();
    void ReleaseBuildersTee();
    void RemoveAddedFilters();
    bool RefuseUnwritablePath(HWND hwnd);
    void StopWithMessage(HWND hwnd, const char* text);
    void TellStartFailed(HWND hwnd, StartResult result);

    CDiskReserve DiskReserve;
    CKeepAwake Awake;
    CRecDescription Description;
    // The graph's filters when the recording started (after its output was made).
    std::vector<ComPtr<IUnknown>> FiltersBefore;
    char RecFile[MAX_PATH] = {};  // the file of the recording that runs or ran last
    bool WithoutSound = false;    // the sound of this recording could not reach the multiplexer
    bool WriteFailed = false;     // the writer gave up on the file: its end cannot be clean
    HRESULT RunResult = S_OK;
};
