// Registration data of a filter: what DllRegisterServer hands to the filter mapper.
//
// Rows are written with the named makers, so each says only what differs from a
// plain pin or filter:
//
//     const PinSetup Pins[] = {
//         PinSetup::Input(L"Input", VideoTypes),
//         PinSetup::Output(L"Capture", VideoTypes).InCategory(&PIN_CATEGORY_CAPTURE),
//     };
//     const FilterSetup Setup = FilterSetup::Of(&CLSID_My, L"My filter", MERIT_DO_NOT_USE, Pins);
//
// The counts come from the arrays, so a row cannot name more types or pins than it has.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <cstddef>

struct PinSetup {
    const wchar_t* name;  // pin name (ignored when pins register in version 2)
    bool rendered;
    bool output;
    bool zero;                      // the filter may have none of this pin
    bool many;                      // the filter may create several of this pin
    const CLSID* connectsToFilter;  // null: CLSID_NULL
    const wchar_t* connectsToPin;   // null: none
    UINT typeCount;
    const REGPINTYPES* types;  // { &MEDIATYPE_Video, &MEDIASUBTYPE_UYVY }, ...
    const GUID* category;      // pin category (PIN_CATEGORY_CAPTURE, ...); null: none.
                               // One pin with a category registers all pins in version 2.

    // One pin of each, with no flags and no category.
    template <std::size_t N>
    static constexpr PinSetup Input(const wchar_t* name, const REGPINTYPES (&types)[N])
    {
        return {name, false, false, false, false, nullptr, nullptr, static_cast<UINT>(N), types, nullptr};
    }
    template <std::size_t N>
    static constexpr PinSetup Output(const wchar_t* name, const REGPINTYPES (&types)[N])
    {
        PinSetup pin = Input(name, types);
        pin.output = true;
        return pin;
    }

    // The stream ends in this filter (a renderer's input).
    constexpr PinSetup Rendered() const
    {
        PinSetup pin = *this;
        pin.rendered = true;
        return pin;
    }
    // The filter may have none of this pin.
    constexpr PinSetup Optional() const
    {
        PinSetup pin = *this;
        pin.zero = true;
        return pin;
    }
    // The filter may create several of this pin.
    constexpr PinSetup Many() const
    {
        PinSetup pin = *this;
        pin.many = true;
        return pin;
    }
    constexpr PinSetup InCategory(const GUID* pinCategory) const
    {
        PinSetup pin = *this;
        pin.category = pinCategory;
        return pin;
    }
};

struct FilterSetup {
    const CLSID* clsid;
    const wchar_t* name;  // friendly name in the category
    DWORD merit;          // MERIT_DO_NOT_USE, MERIT_NORMAL, ...
    UINT pinCount;
    const PinSetup* pins;
    const CLSID* category;  // null: CLSID_LegacyAmFilterCategory

    // A filter in the legacy filter category.
    template <std::size_t N>
    static constexpr FilterSetup Of(const CLSID* clsid, const wchar_t* name, DWORD merit,
                                    const PinSetup (&pins)[N])
    {
        return {clsid, name, merit, static_cast<UINT>(N), pins, nullptr};
    }
    // The same filter listed in another category (device, compressor ...).
    constexpr FilterSetup InCategory(const CLSID* filterCategory) const
    {
        FilterSetup filter = *this;
        filter.category = filterCategory;
        return filter;
    }
};
