#include "support/GraphReadback.h"
#include "common/ComPtr.h"
#include <algorithm>

namespace testsupport {

namespace {

std::string PinName(IPin* p)
{
    PIN_INFO pi = {};
    if (FAILED(p->QueryPinInfo(&pi))) return "?";
    std::string name = (pi.pFilter ? FilterName(pi.pFilter) : std::string("?")) + "." + Narrow(pi.achName);
    if (pi.pFilter) pi.pFilter->Release();
    return name;
}

template <class F>
void ForEachFilter(IFilterGraph* graph, F f)
{
    ComPtr<IEnumFilters> e;
    if (FAILED(graph->EnumFilters(e.Put()))) return;
    ComPtr<IBaseFilter> filter;
    while (e->Next(1, filter.Put(), nullptr) == S_OK) f(filter.Get());
}

template <class F>
void ForEachPin(IBaseFilter* filter, F f)
{
    ComPtr<IEnumPins> e;
    if (FAILED(filter->EnumPins(e.Put()))) return;
    ComPtr<IPin> pin;
    while (e->Next(1, pin.Put(), nullptr) == S_OK) f(pin.Get());
}

}  // namespace

std::string Narrow(const wchar_t* w)
{
    char buf[512];
    WideCharToMultiByte(CP_UTF8, 0, w, -1, buf, sizeof(buf), nullptr, nullptr);
    return buf;
}

std::string FilterName(IBaseFilter* f)
{
    FILTER_INFO fi = {};
    if (FAILED(f->QueryFilterInfo(&fi))) return "?";
    if (fi.pGraph) fi.pGraph->Release();
    return Narrow(fi.achName);
}

std::vector<std::string> FilterNames(IFilterGraph* graph)
{
    std::vector<std::string> names;
    ForEachFilter(graph, [&](IBaseFilter* f) { names.push_back(FilterName(f)); });
    std::sort(names.begin(), names.end());
    return names;
}

int CountFilters(IFilterGraph* graph, const std::string& name)
{
    int n = 0;
    ForEachFilter(graph, [&](IBaseFilter* f) { n += FilterName(f) == name; });
    return n;
}

int CountFiltersNamed(IFilterGraph* graph, const std::string& name)
{
    int n = 0;
    ForEachFilter(graph, [&](IBaseFilter* f) {
        std::string s = FilterName(f);
        n += s == name || s.rfind(name + " ", 0) == 0;
    });
    return n;
}

int CountFiltersOfClass(IFilterGraph* graph, REFCLSID clsid)
{
    int n = 0;
    ForEachFilter(graph, [&](IBaseFilter* f) {
        CLSID c = {};
        n += SUCCEEDED(f->GetClassID(&c)) && c == clsid;
    });
    return n;
}

std::vector<std::string> Connections(IFilterGraph* graph)
{
    std::vector<std::string> lines;
    ForEachFilter(graph, [&](IBaseFilter* f) {
        ForEachPin(f, [&](IPin* p) {
            PIN_DIRECTION dir;
            ComPtr<IPin> peer;
            if (SUCCEEDED(p->QueryDirection(&dir)) && dir == PINDIR_OUTPUT &&
                SUCCEEDED(p->ConnectedTo(peer.Put())))
                lines.push_back(PinName(p) + " -> " + PinName(peer.Get()));
        });
    });
    std::sort(lines.begin(), lines.end());
    return lines;
}

IBaseFilter* FindFilter(IFilterGraph* graph, const std::string& name)
{
    IBaseFilter* found = nullptr;
    ForEachFilter(graph, [&](IBaseFilter* f) {
        if (!found && FilterName(f) == name) {
            found = f;
            f->AddRef();
        }
    });
    return found;
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION dir, PinState state)
{
    ComPtr<IPin> found;
    if (!filter) return found;
    ForEachPin(filter, [&](IPin* p) {
        PIN_DIRECTION d;
        if (found || FAILED(p->QueryDirection(&d)) || d != dir) return;
        ComPtr<IPin> peer;
        const bool connected = p->ConnectedTo(peer.Put()) == S_OK;
        if (state == PinState::Any || connected == (state == PinState::Connected)) found = ComPtr<IPin>(p);
    });
    return found;
}

bool AnyPinConnected(IBaseFilter* filter)
{
    return FirstPin(filter, PINDIR_INPUT, PinState::Connected) ||
           FirstPin(filter, PINDIR_OUTPUT, PinState::Connected);
}

ComPtr<IBaseFilter> PeerFilter(IBaseFilter* filter, PIN_DIRECTION dir)
{
    ComPtr<IPin> pin = FirstPin(filter, dir, PinState::Connected);
    ComPtr<IPin> peer;
    PIN_INFO info = {};
    if (!pin || FAILED(pin->ConnectedTo(peer.Put())) || FAILED(peer->QueryPinInfo(&info))) return nullptr;
    return ComPtr<IBaseFilter>::Attach(info.pFilter);
}

std::string Downstream(IFilterGraph* graph, const std::string& filterName)
{
    ComPtr<IBaseFilter> f = ComPtr<IBaseFilter>::Attach(FindFilter(graph, filterName));
    ComPtr<IBaseFilter> next = PeerFilter(f.Get(), PINDIR_OUTPUT);
    return next ? FilterName(next.Get()) : "";
}

std::vector<std::string> ChainFrom(IFilterGraph* graph, const std::string& filterName)
{
    std::vector<std::string> chain{filterName};
    for (int i = 0; i < 16; ++i) {
        std::string next = Downstream(graph, chain.back());
        if (next.empty()) break;
        chain.push_back(next);
    }
    return chain;
}

std::string PeerOf(IFilterGraph* graph, const std::string& filter, const wchar_t* pin)
{
    IBaseFilter* f = FindFilter(graph, filter);
    if (!f) return "";
    IPin* p = nullptr;
    IPin* peer = nullptr;
    std::string name;
    if (SUCCEEDED(f->FindPin(pin, &p)) && SUCCEEDED(p->ConnectedTo(&peer))) {
        PIN_INFO info = {};
        peer->QueryPinInfo(&info);
        FILTER_INFO fi = {};
        info.pFilter->QueryFilterInfo(&fi);
        if (fi.pGraph) fi.pGraph->Release();
        info.pFilter->Release();
        name = Narrow(fi.achName);
    }
    if (peer) peer->Release();
    if (p) p->Release();
    f->Release();
    return name;
}

std::vector<OutputPeer> OutputPeers(IBaseFilter* filter)
{
    std::vector<OutputPeer> peers;
    IEnumPins* pins = nullptr;
    if (!filter || FAILED(filter->EnumPins(&pins))) return peers;
    for (IPin* pin = nullptr; pins->Next(1, &pin, nullptr) == S_OK; pin->Release()) {
        PIN_DIRECTION dir;
        IPin* peer = nullptr;
        if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT || FAILED(pin->ConnectedTo(&peer)))
            continue;
        PIN_INFO info = {};
        peer->QueryPinInfo(&info);
        FILTER_INFO fi = {};
        info.pFilter->QueryFilterInfo(&fi);
        if (fi.pGraph) fi.pGraph->Release();
        OutputPeer found = {};
        info.pFilter->GetClassID(&found.clsid);
        found.name = Narrow(fi.achName);
        peers.push_back(found);
        info.pFilter->Release();
        peer->Release();
    }
    pins->Release();
    return peers;
}

}  // namespace testsupport
