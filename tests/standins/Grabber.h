// A Sample Grabber and Null Renderer pair that records what a pin delivers.
#pragma once
#include "StandInsTestKit.h"
#include "support/SystemFilterIds.h"

#include <qedit.h>

#include <mutex>

namespace kit {

struct GrabbedSample {
    REFERENCE_TIME start = 0, stop = 0;
    bool timed = false;
    bool sync = false;
    LONG length = 0;
    REFERENCE_TIME streamTimeAtArrival = -1;
    std::vector<BYTE> bytes;  // only when the recorder keeps every sample's bytes
};

// Records times, flags and lengths of every sample and keeps the last one's
// bytes (every one's with keepBytes).
class Recorder : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override
    {
        GrabbedSample g;
        g.timed = sample->GetTime(&g.start, &g.stop) == S_OK;
        g.sync = sample->IsSyncPoint() == S_OK;
        g.length = sample->GetActualDataLength();
        if (clock) {
            REFERENCE_TIME now = 0;
            if (SUCCEEDED(clock->GetTime(&now))) g.streamTimeAtArrival = now - runStart;
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        if (keepBytes && data && g.length > 0) g.bytes.assign(data, data + g.length);
        std::lock_guard<std::mutex> lock(mutex);
        samples.push_back(g);
        if (data && g.length > 0) last.assign(data, data + g.length);
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.size();
    }
    std::vector<GrabbedSample> Samples()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return samples;
    }

    std::mutex mutex;
    std::vector<GrabbedSample> samples;
    std::vector<BYTE> last;
    IReferenceClock* clock = nullptr;  // not owned; set by the test when timing matters
    REFERENCE_TIME runStart = 0;
    bool keepBytes = false;  // set before the graph runs
};

struct Grabber {
    ComPtr<IBaseFilter> filter;
    ComPtr<ISampleGrabber> control;
    ComPtr<IBaseFilter> sink;
    Recorder recorder;

    // Adds both to the graph; type: the major type and subtype to accept.
    Grabber(IGraphBuilder* graph, const GUID& major, const GUID& subtype, const wchar_t* name)
    {
        filter = Create<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
        sink = Create<IBaseFilter>(CLSID_NullRenderer, IID_IBaseFilter);
        EXPECT_TRUE(filter && sink);
        if (!filter || !sink) return;
        filter.QueryTo(control);
        AM_MEDIA_TYPE mt = {};
        mt.majortype = major;
        mt.subtype = subtype;
        control->SetMediaType(&mt);
        control->SetCallback(&recorder, 0);
        EXPECT_EQ(graph->AddFilter(filter.Get(), name), S_OK);
        EXPECT_EQ(graph->AddFilter(sink.Get(), (std::wstring(name) + L" sink").c_str()), S_OK);
    }
    // The graph may outlive the recorder: unhook it first.
    ~Grabber()
    {
        if (control) control->SetCallback(nullptr, 0);
    }
    // Connects out -> grabber -> null renderer.
    HRESULT ConnectFrom(IGraphBuilder* graph, IPin* out)
    {
        HRESULT hr = graph->ConnectDirect(out, Pin(filter.Get(), L"In").Get(), nullptr);
        if (FAILED(hr)) return hr;
        return graph->ConnectDirect(Pin(filter.Get(), L"Out").Get(), Pin(sink.Get(), L"In").Get(), nullptr);
    }
};

}  // namespace kit
