// The graph of the mux tests: synthetic source -> AVI Mux (CLSID_AviDest) -> File
// Writer (CLSID_FileWriter), both the stand-ins of the test prefix, built by the real
// filter graph manager the way a capture program builds its output.
#pragma once
#include "CSyntheticSource.h"
#include "common/ComPtr.h"

#include <string>

class MuxGraph {
public:
    MuxGraph();
    ~MuxGraph();

    // Mux and writer (target path), connected; then the source's pins, each to the
    // mux's next free input.
    HRESULT Build(const std::wstring& path);
    HRESULT ConnectSource();
    // The same through the capture graph builder, as a capture program connects
    // its streams: RenderStream(no category, no type, source pin, none, mux).
    HRESULT RenderSourceToMux();
    HRESULT SetCaptureInterleaving();
    // Runs until every stream has ended at the writer (EC_COMPLETE), then stops.
    HRESULT RunToEnd(DWORD timeoutMs);

    // Stops, releases the graph and the writer, then the mux: the count the mux's
    // last Release returns (0 when nothing else holds it).
    ULONG ReleaseMuxLast();

    CSyntheticSource* Source() const { return source_; }
    const ComPtr<IGraphBuilder>& Graph() const { return graph_; }
    const ComPtr<IBaseFilter>& Mux() const { return mux_; }
    const ComPtr<IBaseFilter>& Writer() const { return writer_; }
    const ComPtr<IMediaControl>& Control() const { return control_; }

private:
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IBaseFilter> mux_;
    ComPtr<IBaseFilter> writer_;
    CSyntheticSource* source_;  // one reference, released last
};

// The filter's first free input pin; null if none.
ComPtr<IPin> FreeInput(IBaseFilter* filter);
