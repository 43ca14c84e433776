#include "graph/FilterCreation.h"
#include "common/HResult.h"
#include "common/Trace.h"

bool CreateFilterInGraph(REFCLSID clsid, DWORD context, IGraphBuilder* graph, const WCHAR* name,
                         ComPtr<IBaseFilter>& filter)
{
    const HRESULT hr = CoCreateInstance(clsid, nullptr, context, IID_IBaseFilter, filter.PutVoid());
    if (FAILED(hr) || !filter) {
        char what[160];
        wsprintfA(what, "the filter \"%ls\" could not be created", name);
        TraceFailure(what, hr);
        return false;
    }
    // A filter the graph refuses is of no use to its owner: it is not handed out.
    if (FAILED(TRACE_IF_FAILED(graph->AddFilter(filter.Get(), name)))) {
        filter.Release();
        return false;
    }
    return true;
}
