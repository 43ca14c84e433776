// Creation of a filter by class identifier and its entry into the graph under
// its fixed name. The callers do not act on the AddFilter result: a filter that
// cannot be created simply leaves its owner without one.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

// The creation context of every filter the program makes in its own process.
constexpr DWORD InprocContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// True when the filter was created (and handed to the graph).
bool CreateFilterInGraph(REFCLSID clsid, DWORD context, IGraphBuilder* graph, const WCHAR* name,
                         ComPtr<IBaseFilter>& filter);
