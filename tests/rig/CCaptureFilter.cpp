/*
 * Builds a capture filter from one board's configuration and, on joining a graph, surrounds it
 * with the companion filters that configuration asks for. The pins, the crossbar, the tuner and
 * the unplug watcher all share one BoardState, so a change made through one is seen by the others.
 * JoinFilterGraph drives the life cycle: it ends the previous watcher, joins through the base
 * class, starts a new watcher if there is an event sink, then adds and connects the companions.
 * The drop statistics are answered by the capture pin.
 */
#include "CCaptureFilter.h"
#include "CCapturePin.h"
#include "CCrossbarFilter.h"
#include "CTunerFilter.h"
#include "StandInIds.h"

#include <new>

CUnknown* CCaptureFilter::Create(int index, IUnknown* outer, HRESULT* hr)
{
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    CTestRigConfig config = CTestRigConfig::Load();
    // The constructor reports a failed pin through hr, and the object is still returned then, so a
    // caller has to look at hr as well as the pointer.
    auto* f = new (std::nothrow) CCaptureFilter(index, config.Board(index), hr);
    if (!f) *hr = E_OUTOFMEMORY;
    return f;
}

CCaptureFilter::CCaptureFilter(int index, const BoardConfig& config, HRESULT* phr)
    : CSource("Stand-in capture board", nullptr, standins::BoardClsid(index)),
      m_Config(config),
      m_pBoard(std::make_shared<BoardState>())
{
    // Created before the preview pin, so it comes first in the base class's pin list. The pins
    // enter that list by themselves, which is why the preview pointer below is only tested and not
    // kept.
    m_pCapture =
        new (std::nothrow) CCapturePin(this, phr, L"Capture", PIN_CATEGORY_CAPTURE, m_Config, m_pBoard);
    if (!m_pCapture) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    if (m_Config.previewPin &&
        !new (std::nothrow) CCapturePin(this, phr, L"Preview", PIN_CATEGORY_PREVIEW, m_Config, m_pBoard))
        *phr = E_OUTOFMEMORY;
    m_pAnalogIn =
        std::make_unique<CAnalogPin>(this, phr, L"Analog Video In", PINDIR_INPUT, MEDIATYPE_AnalogVideo);
    // Without a crossbar the tuner feeds the decoder directly; without either, nothing is routed.
    if (!m_Config.crossbar && m_Config.tuner) m_pBoard->videoInput = PhysConn_Video_Tuner;
}

CCaptureFilter::~CCaptureFilter()
{
    StopWatching();
}

void CCaptureFilter::StopWatching()
{
    if (!m_pWatch) return;
    {
        // The watcher holds this lock while it calls Notify, so once the sink is cleared here no
        // further event can reach the old graph, although the thread itself may live on for one
        // more sleep.
        std::lock_guard<std::mutex> hold(m_pWatch->lock);
        m_pWatch->stop = true;
        m_pWatch->sink = nullptr;
    }
    m_pWatch.reset();
}

DWORD WINAPI CCaptureFilter::WatchThread(void* arg)
{
    std::unique_ptr<std::shared_ptr<PlugWatch>> holder(static_cast<std::shared_ptr<PlugWatch>*>(arg));
    PlugWatch& watch = **holder;
    // If the switch is already on at the start, the board is marked gone but no event is sent,
    // because the loop reports only changes.
    bool unplugged = CTestRigConfig::LiveFlag(L"Unplug");
    if (unplugged) watch.state->gone = true;
    while (!watch.stop) {
        Sleep(50);
        const bool now = CTestRigConfig::LiveFlag(L"Unplug");
        if (now == unplugged) continue;
        unplugged = now;
        // Set on unplugging and not cleared on plugging back; the return of the device is told by
        // the event alone.
        if (unplugged) watch.state->gone = true;
        std::lock_guard<std::mutex> hold(watch.lock);
        if (!watch.stop && watch.sink)
            (void)watch.sink->Notify(EC_DEVICE_LOST, watch.filter, unplugged ? 0 : 1);
    }
    // Must come before the exit call below, which does not return and so would run no destructors.
    holder.reset();
    HMODULE self = nullptr;
    // Only looks up the module handle. The reference given up by FreeLibraryAndExitThread is the
    // one JoinFilterGraph took for this thread.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CCaptureFilter::WatchThread), &self);
    FreeLibraryAndExitThread(self, 0);
}

STDMETHODIMP CCaptureFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMDroppedFrames && m_Config.droppedFrames)
        return GetInterface(static_cast<IAMDroppedFrames*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

int CCaptureFilter::GetPinCount()
{
    return CSource::GetPinCount() + 1;
}

CBasePin* CCaptureFilter::GetPin(int index)
{
    int outputs = CSource::GetPinCount();
    if (index >= 0 && index < outputs) return CSource::GetPin(index);
    // The input pin follows the outputs: with capture and preview pins, indexes 0 and 1 are
    // outputs, 2 is the analog input, and 3 or a negative index gives nullptr.
    return index == outputs ? m_pAnalogIn.get() : nullptr;
}

STDMETHODIMP CCaptureFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    // Comes before the base call, since the running watcher still holds the old graph's sink.
    StopWatching();
    RETURN_IF_FAILED(CSource::JoinFilterGraph(graph, name));
    if (graph && m_pSink) {
        auto watch = std::make_shared<PlugWatch>();
        watch->state = m_pBoard;
        watch->sink = m_pSink;
        watch->filter = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
        // The thread's own reference on the DLL, given back as it leaves.
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&WatchThread),
                           &pinned);
        // Carries a share of the watch through the thread's void* argument. The thread deletes it,
        // or the failure branch below does if no thread was started.
        auto* holder = new std::shared_ptr<PlugWatch>(watch);
        HANDLE thread = CreateThread(nullptr, 0, WatchThread, holder, 0, nullptr);
        if (thread) {
            CloseHandle(thread);
            m_pWatch = watch;
        } else {
            delete holder;
            if (pinned) FreeLibrary(pinned);
        }
    }
    // The graph holds the companions; leaving it only drops our references (the
    // graph may be tearing itself down and must not be called back).
    ComPtr<IBaseFilter> crossbar, tuner;
    {
        // The references are only moved out under the lock; they are released when the function
        // returns, with the lock no longer held.
        AutoLock lock(m_Lock);
        crossbar = std::move(m_pCrossbar);
        tuner = std::move(m_pTuner);
    }
    if (!graph) return S_OK;
    // A board that cannot add its companions still works as a source.
    (void)AddCompanions(graph);
    return S_OK;
}

HRESULT CCaptureFilter::AddCompanions(IFilterGraph* graph)
{
    HRESULT hr = S_OK;
    CCrossbarFilter* crossbar = nullptr;
    CTunerFilter* tuner = nullptr;
    ComPtr<IBaseFilter> crossbarRef, tunerRef;
    if (m_Config.crossbar) {
        crossbar = new (std::nothrow) CCrossbarFilter(m_pBoard, m_Config.tuner, &hr);
        RETURN_IF_NULL_ALLOC(crossbar);
        // Taken before hr is examined, so that the early return releases a filter whose
        // constructor failed.
        crossbarRef = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(crossbar));
        RETURN_IF_FAILED(hr);
    }
    if (m_Config.tuner) {
        tuner = new (std::nothrow) CTunerFilter(m_pBoard, &hr);
        RETURN_IF_NULL_ALLOC(tuner);
        tunerRef = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(tuner));
        RETURN_IF_FAILED(hr);
    }
    if (crossbar) {
        // Each companion is added before its pins are connected, because ConnectDirect requires
        // both filters to be in the graph.
        RETURN_IF_FAILED(graph->AddFilter(crossbar, L"Stand-in Crossbar"));
        RETURN_IF_FAILED(graph->ConnectDirect(crossbar->VideoDecoderOut(), m_pAnalogIn.get(), nullptr));
    }
    if (tuner) {
        RETURN_IF_FAILED(graph->AddFilter(tuner, L"Stand-in TV Tuner"));
        if (crossbar) {
            RETURN_IF_FAILED(graph->ConnectDirect(tuner->VideoOut(), crossbar->VideoTunerIn(), nullptr));
            RETURN_IF_FAILED(graph->ConnectDirect(tuner->AudioOut(), crossbar->AudioTunerIn(), nullptr));
        } else {
            RETURN_IF_FAILED(graph->ConnectDirect(tuner->VideoOut(), m_pAnalogIn.get(), nullptr));
        }
    }
    // Reached only when every step succeeded; after an early return the members stay empty.
    AutoLock lock(m_Lock);
    m_pCrossbar = std::move(crossbarRef);
    m_pTuner = std::move(tunerRef);
    return S_OK;
}

STDMETHODIMP CCaptureFilter::GetState(DWORD ms, FILTER_STATE* state)
{
    RETURN_IF_FAILED(CSource::GetState(ms, state));
    return *state == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP CCaptureFilter::GetNumDropped(LONG* count)
{
    const HRESULT hr = m_pCapture->GetNumDropped(count);
    // Both counters are shifted by the same amount, so the filter's figures can be told from the
    // pin's. A null count has already failed in the pin and is not dereferenced here.
    if (SUCCEEDED(hr) && m_Config.filterCountsApart) *count += FilterCountsAhead;
    return hr;
}
STDMETHODIMP CCaptureFilter::GetNumNotDropped(LONG* count)
{
    const HRESULT hr = m_pCapture->GetNumNotDropped(count);
    if (SUCCEEDED(hr) && m_Config.filterCountsApart) *count += FilterCountsAhead;
    return hr;
}
STDMETHODIMP CCaptureFilter::GetDroppedInfo(LONG size, LONG* frames, LONG* copied)
{
    return m_pCapture->GetDroppedInfo(size, frames, copied);
}
STDMETHODIMP CCaptureFilter::GetAverageFrameSize(LONG* size)
{
    return m_pCapture->GetAverageFrameSize(size);
}
