// Finding a filter's pins and visiting its connections: the one place where the
// program walks IEnumPins. Every helper takes a filter that may be null, which
// then has no pins.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include "common/ComPtr.h"

namespace Pins {

enum class State { Any, Free, Connected };

// The pin whose identifier is id (IBaseFilter::FindPin), or null.
inline ComPtr<IPin> ByName(IBaseFilter* filter, const WCHAR* id)
{
    ComPtr<IPin> pin;
    if (filter && FAILED(filter->FindPin(id, pin.Put()))) pin.Release();
    return pin;
}

// The first pin, in the filter's order, for which match(pin) is true, or null.
template <class Match>
ComPtr<IPin> Find(IBaseFilter* filter, Match match)
{
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (!filter || FAILED(filter->EnumPins(pins.Put()))) return pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK)
        if (match(pin.Get())) return pin;
    pin.Release();
    return pin;
}

inline bool HasDirection(IPin* pin, PIN_DIRECTION direction)
{
    PIN_DIRECTION dir;
    return SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction;
}

inline bool IsConnected(IPin* pin)
{
    ComPtr<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(peer.Put())) && peer;
}

// The first pin of the direction, optionally only a free or a connected one.
inline ComPtr<IPin> First(IBaseFilter* filter, PIN_DIRECTION direction, State state = State::Any)
{
    return Find(filter, [&](IPin* pin) {
        if (!HasDirection(pin, direction)) return false;
        return state == State::Any || IsConnected(pin) == (state == State::Connected);
    });
}

// The first output pin of the category (PIN_CATEGORY_CAPTURE, PIN_CATEGORY_PREVIEW,
// ...), as the pin reports it through IKsPropertySet.
inline ComPtr<IPin> ByCategory(IBaseFilter* filter, const GUID& category)
{
    return Find(filter, [&](IPin* pin) {
        if (!HasDirection(pin, PINDIR_OUTPUT)) return false;
        ComPtr<IKsPropertySet> properties;
        if (FAILED(pin->QueryInterface(IID_IKsPropertySet, properties.PutVoid())) || !properties)
            return false;
        GUID pinCategory = GUID_NULL;
        DWORD returned = 0;
        return properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &pinCategory,
                               sizeof(pinCategory), &returned) == S_OK &&
               returned == sizeof(pinCategory) && pinCategory == category;
    });
}

// visit(pin, peer) for every connected pin of the direction, until visit returns
// true. True when it did.
template <class Visit>
bool ForEachConnected(IBaseFilter* filter, PIN_DIRECTION direction, Visit visit)
{
    ComPtr<IPin> stopped = Find(filter, [&](IPin* pin) {
        ComPtr<IPin> peer;
        if (!HasDirection(pin, direction) || FAILED(pin->ConnectedTo(peer.Put())) || !peer) return false;
        return visit(pin, peer.Get());
    });
    return static_cast<bool>(stopped);
}

}  // namespace Pins
