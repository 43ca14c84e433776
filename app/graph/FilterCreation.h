// Creation of a filter by class identifier and its entry into the graph under
// its fixed name. A filter that cannot be created, or that the graph refuses,
// simply leaves its owner without one.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

// The creation context of every filter the program makes in its own process.
constexpr DWORD InprocContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// True when the filter was created and the graph took it; otherwise false with
// filter empty.
bool CreateFilterInGraph(REFCLSID clsid, DWORD context, IGraphBuilder* graph, const WCHAR* name,
                         ComPtr<IBaseFilter>& filter);
