#include "recording/CompressorCategory.h"
#include "graph/DeviceMonikers.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "common/Trace.h"
#include <uuids.h>

void FillCompressorGroup(REFCLSID category, CMenu* menu, int base, int& count, int chosen)
{
    ForEachDevice(category, [&](IMoniker*, const DeviceName& name) {
        if (count == MaxCompressorItems) return;
        const int n = count++;
        menu->InsertItem(base + n, base + 1 + n, name.narrow);
        // Once the stored choice's item exists it carries the check mark.
        CheckMenuItem(menu->PopupMenu, static_cast<UINT>(chosen), MF_BYCOMMAND | MF_CHECKED);
    });
}

ComPtr<IMoniker> CompressorMoniker(REFCLSID category, int k)
{
    ComPtr<ICreateDevEnum> devEnum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devEnum.PutVoid())))
        return nullptr;
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE (an empty category) gives no enumerator.
    if (devEnum->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK || !monikers) return nullptr;
    Ignore(monikers->Reset());
    ComPtr<IMoniker> moniker;
    for (int i = 1; i <= k; ++i) {
        if (monikers->Next(1, moniker.Put(), nullptr) != S_OK) return nullptr;
    }
    return moniker;
}

bool BindCompressorFilter(HWND hwnd, IGraphBuilder* graph, REFCLSID category, int k, const wchar_t* name,
                          const char* notUsable, ComPtr<IBaseFilter>& filter)
{
    ComPtr<IMoniker> moniker = CompressorMoniker(category, k);
    if (filter) TRACE_IF_FAILED(graph->RemoveFilter(filter.Get()));
    filter.Release();
    // A stored position past the end of the category (a codec removed since) is
    // treated as a compressor that cannot be bound.
    if (!moniker || FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid())) ||
        !filter) {
        filter.Release();
        MessageBoxA(hwnd, notUsable, "", MB_OK);
        return false;
    }
    TRACE_IF_FAILED(graph->AddFilter(filter.Get(), name));
    return true;
}
