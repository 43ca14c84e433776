// What the two compressor choosers share: their menu group filled from a
// compressor category, and the moniker at a stored position of that category.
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
