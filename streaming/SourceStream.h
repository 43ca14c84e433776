// CSourceStream: an output pin of CSource with its own streaming thread.
//
// The thread starts when the filter leaves Stopped (after the allocator is
// committed) and ends when it enters Stopped; it runs in Paused and Running alike.
// It loops: GetDeliveryBuffer, FillBuffer, Deliver. FillBuffer returning S_FALSE
// ends the stream (EndOfStream goes downstream, the thread then idles until Stop);
// a failure does the same after EC_ERRORABORT; a delivery refused downstream
// (failure or S_FALSE) makes the thread idle until Stop.
//
// Stop first asks the thread to end, then decommits the allocator (so a wait for a
// free buffer returns) and then waits for the thread. The filter lock is held
// during that wait, so the thread and FillBuffer must never take it: use
// RunState, GetSyncClock, StreamStartTime and StreamTime, which are safe on the
// thread, and WaitForStop for pacing.
#pragma once
#include "BaseOutputPin.h"
#include "Source.h"

class CSourceStream : public CBaseOutputPin {
public:
    // Adds itself to filter (a failure is reported through *phr).
    CSourceStream(const char* objectName, HRESULT* phr, CSource* filter, LPCWSTR name);
    ~CSourceStream() override;

    // Required hooks: the types offered (or override CheckMediaType as well),
    // buffer sizes, and one sample's data, times and flags. FillBuffer runs on the
    // streaming thread; when a stop was asked meanwhile the sample is dropped.
    HRESULT GetMediaType(int position, CMediaType* mt) override = 0;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override = 0;
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;

    // Default: accepts exactly the types GetMediaType lists.
    HRESULT CheckMediaType(const CMediaType* mt) override;

    // On the streaming thread around the loop; failing OnThreadStart ends the
    // thread at once (with EC_ERRORABORT). COM is initialised (multithreaded) there.
    virtual HRESULT OnThreadStart() { return S_OK; }
    virtual HRESULT OnThreadStop() { return S_OK; }

    HRESULT Active() override;    // commit, start the thread
    HRESULT Inactive() override;  // stop the thread, decommit

    // Safe on the streaming thread.
    FILTER_STATE RunState() const { return m_pFilter->State(); }
    HRESULT GetSyncClock(IReferenceClock** clock) { return m_pFilter->GetSyncClock(clock); }
    REFERENCE_TIME StreamStartTime() { return m_pFilter->StreamStartTime(); }
    HRESULT StreamTime(REFERENCE_TIME* t) { return m_pFilter->StreamTime(t); }
    // Waits up to ms; true when the thread is asked to stop.
    bool WaitForStop(DWORD ms);
    bool StopRequested() { return WaitForStop(0); }
    bool ThreadExists() const { return static_cast<bool>(m_hThread); }

private:
    static DWORD WINAPI ThreadProc(void* self);
    void StreamLoop();
    void IdleUntilStop();
    HRESULT StopThread();

    CSource* m_pSource;
    UniqueHandle m_hThread;     // touched only under the filter lock (Active/Inactive)
    UniqueHandle m_hStopEvent;  // manual reset; set to ask the thread to end
    friend class CSource;
    CSourceStream* m_pNextUnlisted = nullptr;  // CSource's chain of unlisted pins
};
