#include "graph/FilterCreation.h"
#include "common/HResult.h"

bool CreateFilterInGraph(REFCLSID clsid, DWORD context, IGraphBuilder* graph, const WCHAR* name,
                         ComPtr<IBaseFilter>& filter)
{
    if (FAILED(CoCreateInstance(clsid, nullptr, context, IID_IBaseFilter, filter.PutVoid())) || !filter)
        return false;
    Ignore(graph->AddFilter(filter.Get(), name));
    return true;
}
