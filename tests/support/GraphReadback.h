// Reads back what a filter graph holds: the filters by name and which pins are
// connected to which, as "Filter.Pin -> Filter.Pin" lines.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"
#include <string>
#include <vector>

namespace testsupport {

// A filter's name in its graph, "?" when it cannot say.
std::string FilterName(IBaseFilter* filter);
std::vector<std::string> FilterNames(IFilterGraph* graph);
int CountFilters(IFilterGraph* graph, const std::string& name);
// Filters named name or, as the graph manager makes duplicates unique, "name 0001" and on.
int CountFiltersNamed(IFilterGraph* graph, const std::string& name);
int CountFiltersOfClass(IFilterGraph* graph, REFCLSID clsid);
// Every connection, from the output pin's side, sorted.
std::vector<std::string> Connections(IFilterGraph* graph);
// The name of the filter connected downstream of the named filter's first
// connected output pin, or "" when none.
std::string Downstream(IFilterGraph* graph, const std::string& filterName);
// The chain of filter names from the named filter downstream, following the
// first connected output pin of each.
std::vector<std::string> ChainFrom(IFilterGraph* graph, const std::string& filterName);
IBaseFilter* FindFilter(IFilterGraph* graph, const std::string& name);  // new reference or null
// The filters connected to a filter's output pins, in pin order.
struct OutputPeer {
    CLSID clsid;
    std::string name;
};
std::vector<OutputPeer> OutputPeers(IBaseFilter* filter);
// The first pin of the filter in the direction, of any state or only a
// connected or a free one; null when there is none.
enum class PinState { Any, Connected, Free };
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION dir, PinState state = PinState::Any);
bool AnyPinConnected(IBaseFilter* filter);
// The filter on the other side of the filter's first connected pin in the
// direction, or null.
ComPtr<IBaseFilter> PeerFilter(IBaseFilter* filter, PIN_DIRECTION dir);
// The name of the filter connected to the named filter's pin, "" when free.
std::string PeerOf(IFilterGraph* graph, const std::string& filter, const wchar_t* pin);

std::string Narrow(const wchar_t* w);

}  // namespace testsupport
