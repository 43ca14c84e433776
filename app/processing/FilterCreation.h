// Creation of a processing filter by class identifier and its entry into the
// graph under its fixed name. Neither result is examined by the callers: a
// filter that cannot be created leaves the wrapper without one.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

constexpr DWORD ProcessingContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// True when the filter was created (and handed to the graph).
bool CreateFilterInGraph(REFCLSID clsid, DWORD context, IGraphBuilder* graph, const WCHAR* name,
                         ComPtr<IBaseFilter>& filter);
