// The devices of a system device category, one moniker at a time in the
// system's order, with their friendly names.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <functional>

struct DeviceName {
    WCHAR wide[256];   // as the property bag holds it
    char narrow[256];  // in the ANSI code page, for the menu
};

// Calls visit for every device of the category; an empty category or a missing
// enumerator visits nothing.
void ForEachDevice(REFCLSID category, const std::function<void(IMoniker*, const DeviceName&)>& visit);
