// What the two compressor choosers share: their menu group filled from a
// compressor category, the moniker at a stored position of that category, and
// binding the compressor there into the graph.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

// Identifiers base + 1 up to base + MaxCompressorItems are the group's items;
// the recording lock covers exactly that range, so no further item is made.
constexpr int MaxCompressorItems = 51;

// Lists the category's compressors in the group headed by the item base: each
// new item goes in front of the one inserted before it, so the group reads in
// reverse enumeration order with the fixed item at the bottom. count is the
// process-wide number of items inserted so far into the group.
void FillCompressorGroup(REFCLSID category, CMenu* menu, int base, int& count, int chosen);

// The moniker of entry k (from 1) of the category, or null when the category
// holds fewer entries (a codec removed since the position was stored).
ComPtr<IMoniker> CompressorMoniker(REFCLSID category, int k);

// Puts the compressor of entry k of the category into the graph under name, in
// place of the one held in filter (removed from the graph first). When it
// cannot be bound (no such entry, or its moniker refuses), filter is left empty,
// the message notUsable is shown and false is returned: the caller falls back
// to its "none" item.
bool BindCompressorFilter(HWND hwnd, IGraphBuilder* graph, REFCLSID category, int k, const wchar_t* name,
                          const char* notUsable, ComPtr<IBaseFilter>& filter);
