// CBaseFilter: IBaseFilter (with IMediaFilter and IPersist) and IAMovieSetup over a
// filter's pins.
//
// Locks:
//  - m_Lock, the filter lock: state changes, graph membership, name, pin list and
//    connections. Held by every IBaseFilter and IPin control call. Never taken on a
//    streaming thread (a Stop that holds it may be waiting for that thread).
//  - m_TimeLock (private): the reference clock and the start time of Run, so a
//    streaming thread can read them through GetSyncClock / StreamStartTime / StreamTime
//    while the filter lock is held elsewhere.
//  - m_State is atomic: streaming threads may read it (IsStopped) without a lock.
#pragma once
#include "FilterSetup.h"
#include "Unknown.h"
#include "../common/ComPtr.h"
#include "../common/Owners.h"
#include <strmif.h>
#include <control.h>
#include <evcode.h>
#include <vfwmsgs.h>
#include <atomic>
#include <string>

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    CBaseFilter(const char* name, IUnknown* outer, REFCLSID clsid);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // IUnknown, IPersist, IMediaFilter, IBaseFilter, IAMovieSetup.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;

    // IMediaFilter. Stop, Pause and Run hold the filter lock and tell every connected
    // pin: Active on Stopped -> Paused, Run on -> Running, Pause on Running -> Paused,
    // Inactive on -> Stopped. Run from Stopped passes through Pause. A failing pin
    // hook fails the call; the state changes anyway (the graph expects that).
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD msTimeout, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    // Looks the pin up by its id (= its name).
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    // The graph pointer is AddRef'd for the caller (the filter itself holds none).
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    // Keeps the graph and its IMediaEventSink without a reference (the graph owns
    // the filter). Override to add companion filters; call the base first.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;  // E_NOTIMPL

    // IAMovieSetup: registers / removes GetSetupData() with the filter mapper.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    // Pins, by index; a filter may change the set at run time under the filter lock
    // and then calls IncrementPinVersion so open enumerators report out of sync.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;
    int GetPinVersion() const { return m_PinVersion; }
    void IncrementPinVersion() { ++m_PinVersion; }

    // Registration data for IAMovieSetup; null: not supported.
    virtual const FilterSetup* GetSetupData() { return nullptr; }

    bool IsStopped() const { return m_State == State_Stopped; }
    bool IsActive() const { return m_State != State_Stopped; }
    FILTER_STATE State() const { return m_State; }
    CritSec& FilterLock() { return m_Lock; }

    // Safe on any thread. The clock comes AddRef'd (null and VFW_E_NO_CLOCK when the
    // graph has none); StreamTime is clock time minus the tStart of Run
    // (VFW_E_NO_CLOCK, or VFW_E_NOT_RUNNING unless running).
    HRESULT GetSyncClock(IReferenceClock** clock);
    REFERENCE_TIME StreamStartTime();
    HRESULT StreamTime(REFERENCE_TIME* t);

    // Sends an event to the graph (EC_ERRORABORT, ...); S_FALSE when not in a graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

    IFilterGraph* Graph() const { return m_pGraph; }
    const std::wstring& Name() const { return m_Name; }

protected:
    CritSec m_Lock;
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    // The graph and its event sink are held without a reference on purpose: the graph
    // holds the filter, so a reference back would keep both alive for ever. The graph
    // clears them with JoinFilterGraph(nullptr) before it lets the filter go.
    IFilterGraph* m_pGraph = nullptr;    // guarded by m_Lock
    IMediaEventSink* m_pSink = nullptr;  // set by JoinFilterGraph
    std::wstring m_Name;                 // guarded by m_Lock
    CLSID m_clsid;

private:
    CritSec m_TimeLock;
    ComPtr<IReferenceClock> m_pClock;  // guarded by m_TimeLock
    REFERENCE_TIME m_tStart = 0;       // guarded by m_TimeLock
    std::atomic<int> m_PinVersion{1};
};
