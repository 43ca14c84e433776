#include "BaseFilter.h"
#include "BasePin.h"
#include "EnumPins.h"
#include "Register.h"
#include "../common/HResult.h"
#include <algorithm>
#include <new>

CBaseFilter::CBaseFilter(const char* name, IUnknown* outer, REFCLSID clsid)
    : CUnknown(name, outer), m_clsid(clsid)
{}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // One pointer serves three interfaces because IBaseFilter derives from IMediaFilter, which
    // derives from IPersist. IAMovieSetup is a separate base and needs its own cast.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid)
{
    RETURN_HR_IF(E_POINTER, !clsid);
    *clsid = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Stop()
{
    AutoLock lock(m_Lock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0, n = GetPinCount(); i < n; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Inactive();
            // Keeps the first failure and goes on, so one failing pin doesn't leave the others
            // active. Pins answering S_OK, E_FAIL and E_OUTOFMEMORY make the call return E_FAIL.
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    m_State = State_Stopped;
    return result;
}

HRESULT CBaseFilter::Pause()
{
    AutoLock lock(m_Lock);
    HRESULT result = S_OK;
    const FILTER_STATE from = m_State;
    // A filter that is already paused calls no pin: the loop condition is false at once.
    for (int i = 0, n = GetPinCount(); i < n && from != State_Paused; ++i) {
        CBasePin* pin = GetPin(i);
        if (!pin || !pin->IsConnected()) continue;
        HRESULT hr = from == State_Stopped ? pin->Active() : pin->Pause();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    m_State = State_Paused;
    return result;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart)
{
    AutoLock lock(m_Lock);
    HRESULT result = S_OK;
    if (m_State == State_Stopped) result = Pause();
    {
        AutoLock time(m_TimeLock);
        m_tStart = tStart;
    }
    if (m_State != State_Running) {
        for (int i = 0, n = GetPinCount(); i < n; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Run(tStart);
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    m_State = State_Running;
    return result;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    RETURN_HR_IF(E_POINTER, !state);
    *state = m_State;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    AutoLock lock(m_Lock);
    AutoLock time(m_TimeLock);
    m_pClock = ComPtr<IReferenceClock>(clock);
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    RETURN_HR_IF(E_POINTER, !clock);
    // Having no clock is a valid answer here, so VFW_E_NO_CLOCK is dropped and the call still
    // succeeds.
    Ignore(GetSyncClock(clock));
    return S_OK;
}

HRESULT CBaseFilter::GetSyncClock(IReferenceClock** clock)
{
    RETURN_HR_IF(E_POINTER, !clock);
    AutoLock time(m_TimeLock);
    Ignore(m_pClock.CopyTo(clock));
    return m_pClock ? S_OK : VFW_E_NO_CLOCK;
}

REFERENCE_TIME CBaseFilter::StreamStartTime()
{
    AutoLock time(m_TimeLock);
    return m_tStart;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* t)
{
    RETURN_HR_IF(E_POINTER, !t);
    *t = 0;
    ComPtr<IReferenceClock> clock;
    REFERENCE_TIME start = 0;
    {
        AutoLock time(m_TimeLock);
        if (!m_pClock) return VFW_E_NO_CLOCK;
        clock = m_pClock;
        start = m_tStart;
    }
    // The clock is asked outside the lock: it is another object's code.
    REFERENCE_TIME now = 0;
    RETURN_IF_FAILED(clock->GetTime(&now));
    if (m_State != State_Running) return VFW_E_NOT_RUNNING;
    *t = now - start;
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    RETURN_HR_IF(E_POINTER, !ppEnum);
    *ppEnum = new (std::nothrow) CEnumPins(this, 0, GetPinVersion());
    RETURN_IF_NULL_ALLOC(*ppEnum);
    return S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    RETURN_HR_IF(E_POINTER, !pin);
    *pin = nullptr;
    RETURN_HR_IF(E_POINTER, !id);
    AutoLock lock(m_Lock);
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
        CBasePin* p = GetPin(i);
        if (p && p->Name() == id) {
            *pin = p;
            // The count belongs to the filter's owner, so the returned pin pointer keeps the whole
            // filter alive.
            p->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    RETURN_HR_IF(E_POINTER, !info);
    AutoLock lock(m_Lock);
    // Leaves room for the terminator, which copy doesn't write. MAX_FILTER_NAME is 128, so a
    // 200-character name is cut to 127.
    const size_t n = std::min(m_Name.size(), static_cast<size_t>(MAX_FILTER_NAME - 1));
    m_Name.copy(info->achName, n);
    info->achName[n] = L'\0';
    info->pGraph = m_pGraph;
    if (m_pGraph) m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    AutoLock lock(m_Lock);
    m_pGraph = graph;
    // Cleared first, so a graph without IMediaEventSink leaves null here and NotifyEvent returns
    // S_FALSE instead of calling the previous graph's sink.
    m_pSink = nullptr;
    if (graph) {
        // Held without a reference: the graph holds the filter and outlives its membership.
        ComPtr<IMediaEventSink> sink;
        if (SUCCEEDED(ComPtr<IFilterGraph>(graph).QueryTo(sink))) m_pSink = sink.Get();
    }
    m_Name = name ? name : L"";
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR* info)
{
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CBaseFilter::Register()
{
    const FilterSetup* setup = GetSetupData();
    RETURN_HR_IF(E_NOTIMPL, !setup);
    return RegisterFilterSetup(*setup, true);
}

HRESULT CBaseFilter::Unregister()
{
    const FilterSetup* setup = GetSetupData();
    RETURN_HR_IF(E_NOTIMPL, !setup);
    return RegisterFilterSetup(*setup, false);
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    // Read without m_Lock, which a streaming thread must not take, and copied once so the test and
    // the call use the same pointer.
    IMediaEventSink* sink = m_pSink;
    if (!sink) return S_FALSE;
    // EC_COMPLETE carries the sending filter, as the graph expects.
    if (code == EC_COMPLETE && param2 == 0)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}
