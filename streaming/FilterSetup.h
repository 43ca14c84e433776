// Registration data of a filter: what DllRegisterServer hands to the filter mapper.
#pragma once
#include <windows.h>
#include <strmif.h>

struct PinSetup {
    const wchar_t* name;            // pin name (ignored when pins register in version 2)
    bool rendered;
    bool output;
    bool zero;                      // the filter may have none of this pin
    bool many;                      // the filter may create several of this pin
    const CLSID* connectsToFilter;  // null: CLSID_NULL
    const wchar_t* connectsToPin;   // null: none
    UINT typeCount;
    const REGPINTYPES* types;       // { &MEDIATYPE_Video, &MEDIASUBTYPE_UYVY }, ...
    const GUID* category;           // pin category (PIN_CATEGORY_CAPTURE, ...); null: none.
                                    // One pin with a category registers all pins in version 2.
};

struct FilterSetup {
    const CLSID* clsid;
    const wchar_t* name;            // friendly name in the category
    DWORD merit;                    // MERIT_DO_NOT_USE, MERIT_NORMAL, ...
    UINT pinCount;
    const PinSetup* pins;
    const CLSID* category;          // null: CLSID_LegacyAmFilterCategory
};
