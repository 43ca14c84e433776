#include "MuxGraph.h"
#include "common/HResult.h"
#include "support/GraphReadback.h"

#include <dshow.h>

ComPtr<IPin> FreeInput(IBaseFilter* filter)
{
    return testsupport::FirstPin(filter, PINDIR_INPUT, testsupport::PinState::Free);
}

MuxGraph::MuxGraph() : source_(new CSyntheticSource)
{
    source_->AddRef();
}

MuxGraph::~MuxGraph()
{
    if (control_) (void)control_->Stop();
    control_ = nullptr;
    writer_ = nullptr;
    mux_ = nullptr;
    graph_ = nullptr;
    source_->Release();
}

ULONG MuxGraph::ReleaseMuxLast()
{
    if (control_) (void)control_->Stop();
    control_ = nullptr;
    graph_ = nullptr;
    writer_ = nullptr;
    return mux_ ? mux_.Detach()->Release() : 0;
}

HRESULT MuxGraph::Build(const std::wstring& path)
{
    RETURN_IF_FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      graph_.PutVoid()));
    RETURN_IF_FAILED(graph_.QueryTo(control_));
    RETURN_IF_FAILED(
        CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, mux_.PutVoid()));
    RETURN_IF_FAILED(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      writer_.PutVoid()));
    RETURN_IF_FAILED(graph_->AddFilter(source_, L"Source"));
    RETURN_IF_FAILED(graph_->AddFilter(mux_.Get(), L"AVI Mux"));
    RETURN_IF_FAILED(graph_->AddFilter(writer_.Get(), L"File Writer"));
    ComPtr<IFileSinkFilter> sink;
    RETURN_IF_FAILED(writer_.QueryTo(sink));
    RETURN_IF_FAILED(sink->SetFileName(path.c_str(), nullptr));
    ComPtr<IPin> out, in;
    RETURN_IF_FAILED(mux_->FindPin(L"AVI Out", out.Put()));
    in = FreeInput(writer_.Get());
    RETURN_HR_IF(E_FAIL, !in);
    // As a capture program connects them when its builder cannot.
    return graph_->Connect(out.Get(), in.Get());
}

HRESULT MuxGraph::ConnectSource()
{
    for (int i = 0; i < source_->GetPinCount(); ++i) {
        ComPtr<IPin> in = FreeInput(mux_.Get());
        RETURN_HR_IF(E_FAIL, !in);
        RETURN_IF_FAILED(graph_->ConnectDirect(source_->GetPin(i), in.Get(), nullptr));
    }
    return S_OK;
}

HRESULT MuxGraph::RenderSourceToMux()
{
    ComPtr<ICaptureGraphBuilder2> builder;
    RETURN_IF_FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ICaptureGraphBuilder2, builder.PutVoid()));
    RETURN_IF_FAILED(builder->SetFiltergraph(graph_.Get()));
    for (int i = 0; i < source_->GetPinCount(); ++i)
        RETURN_IF_FAILED(builder->RenderStream(nullptr, nullptr, static_cast<IPin*>(source_->GetPin(i)),
                                               nullptr, mux_.Get()));
    return S_OK;
}

HRESULT MuxGraph::SetCaptureInterleaving()
{
    ComPtr<IConfigInterleaving> interleaving;
    RETURN_IF_FAILED(mux_.QueryTo(interleaving));
    return interleaving->put_Mode(INTERLEAVE_CAPTURE);
}

HRESULT MuxGraph::RunToEnd(DWORD timeoutMs)
{
    ComPtr<IMediaEvent> events;
    RETURN_IF_FAILED(graph_.QueryTo(events));
    // Events of an earlier run (Wine's WaitForCompletion answers at once after one):
    // read from the queue until this run's EC_COMPLETE.
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) (void)events->FreeEventParams(code, p1, p2);
    RETURN_IF_FAILED(control_->Run());
    HRESULT result = VFW_E_TIMEOUT;
    DWORD until = GetTickCount() + timeoutMs;
    while (result == VFW_E_TIMEOUT && long(until - GetTickCount()) > 0) {
        // Short waits: Wine's GetEvent can return E_ABORT before its timeout.
        if (events->GetEvent(&code, &p1, &p2, 50) != S_OK) continue;
        if (code == EC_COMPLETE) result = S_OK;
        if (code == EC_ERRORABORT || code == EC_USERABORT) result = E_FAIL;
        (void)events->FreeEventParams(code, p1, p2);
    }
    HRESULT stopped = control_->Stop();
    RETURN_IF_FAILED(result);
    return stopped;
}
