// The stand-in AVI Mux (CLSID_AviDest) of the test prefix: as a capture program
// sees the system's. Output "AVI Out" first, then one input per stream; a new free
// input appears whenever the last free one connects. Files are AVI 2.0 (CAviFile)
// written through the connected file writer as positioned samples.
//
// Interleaving: every mode writes each sample as it arrives (capture interleaving);
// no stream waits on another. A video frame that never came (a dropped frame,
// seen from the media times or else the time stamps) becomes an empty chunk, so
// the picture keeps its place on the time line; each stream's strh start puts
// its first chunk at its first time stamp, the earliest of them at 0.
// The file begins when the filter leaves Stopped and is
// finished (index, sizes) when it leaves Running: the graph pauses every filter,
// downstream first, before it stops them, and only a paused writer still takes
// samples. Stop finishes too when Pause did not run. Run after a finished pause
// goes on in the same file; a pause and run after Stop begin a new one.
//
// Locks: m_Lock (filter lock) for control and pins; m_FileLock guards m_pFile and the
// output pin's gathering buffer, held on streaming threads while a sample is
// written and by control calls that finish the file (always after m_Lock, never
// the other way round). m_InputsLock keeps the input list steady for readers.
#pragma once
#include "CAviFile.h"
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

#include <atomic>
#include <memory>
#include <vector>

class CAviMuxInput;
class CAviMuxOutput;

class CAviMux : public CBaseFilter, public IConfigInterleaving, public IConfigAviMux, public IMediaSeeking {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    explicit CAviMux(HRESULT* phr);
    ~CAviMux() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    // IConfigInterleaving
    STDMETHODIMP put_Mode(InterleavingMode mode) override;
    STDMETHODIMP get_Mode(InterleavingMode* mode) override;
    STDMETHODIMP put_Interleaving(const REFERENCE_TIME* interleave, const REFERENCE_TIME* preroll) override;
    STDMETHODIMP get_Interleaving(REFERENCE_TIME* interleave, REFERENCE_TIME* preroll) override;

    // IConfigAviMux. The master stream is kept and reported; with capture
    // interleaving no stream's rate is adjusted to it.
    STDMETHODIMP SetMasterStream(LONG stream) override;
    STDMETHODIMP GetMasterStream(LONG* stream) override;
    STDMETHODIMP SetOutputCompatibilityIndex(BOOL on) override;
    STDMETHODIMP GetOutputCompatibilityIndex(BOOL* on) override;

    // IMediaSeeking (the graph asks every filter for it): the time written so far
    // as current position, stop position and duration; positions cannot be set.
    STDMETHODIMP GetCapabilities(DWORD* caps) override;
    STDMETHODIMP CheckCapabilities(DWORD* caps) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // From the pins. Under the filter lock: adds an input when none is free.
    void InputConnected();
    // On streaming threads.
    HRESULT WriteSample(CAviMuxInput* input, IMediaSample* sample);
    void InputEnded();

private:
    std::vector<CAviMuxInput*> ConnectedInputs();
    void BeginFile();
    void FinishFile();
    void WriteFailed();
    bool WriteGap(CAviMuxInput* input, IMediaSample* sample, bool timed, REFERENCE_TIME start);
    void AlignStarts();

public:
    // The test rig's faults (README): read from the rig's key when they matter,
    // so a test can switch them while the program runs.
    static bool RefuseSwitch(const wchar_t* what);
    static DWORD FailAfterBytes();

private:
    std::unique_ptr<CAviMuxOutput> m_pOutput;
    CritSec m_InputsLock;
    std::vector<std::unique_ptr<CAviMuxInput>> m_Inputs;  // only grow; guarded by m_InputsLock

    CritSec m_FileLock;
    std::unique_ptr<CAviFile> m_pFile;  // guarded by m_FileLock
    bool m_bFailed = false;             // guarded by m_FileLock
    REFERENCE_TIME m_Written = 0;       // guarded by m_FileLock
    ULONGLONG m_Appended = 0;           // sample bytes of this file; guarded by m_FileLock
    DWORD m_FailAfter = 0;              // the rig's write failure, 0: none; guarded by m_FileLock

    // Settings, read and written by control calls under the filter lock.
    InterleavingMode m_Mode = INTERLEAVE_NONE;
    REFERENCE_TIME m_Interleave = 10000000;  // one second, in 100 ns
    REFERENCE_TIME m_Preroll = 0;
    LONG m_Master = -1;
    BOOL m_CompatibilityIndex = TRUE;
};
