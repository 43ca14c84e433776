#include "graph/DeviceMonikers.h"
#include "common/ComPtr.h"
#include "common/HResult.h"
#include <uuids.h>

namespace {

void ReadFriendlyName(IMoniker* moniker, DeviceName& name)
{
    name.wide[0] = 0;
    name.narrow[0] = 0;
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) return;
    VARIANT var;
    VariantInit(&var);
    if (SUCCEEDED(bag->Read(L"FriendlyName", &var, nullptr)) &&
        SUCCEEDED(VariantChangeType(&var, &var, 0, VT_BSTR)) && var.bstrVal) {
        lstrcpynW(name.wide, var.bstrVal, 256);
        WideCharToMultiByte(CP_ACP, 0, var.bstrVal, -1, name.narrow, 256, nullptr, nullptr);
        name.narrow[255] = 0;
    }
    VariantClear(&var);
}

}  // namespace

void ForEachDevice(REFCLSID category, const std::function<void(IMoniker*, const DeviceName&)>& visit)
{
    ComPtr<ICreateDevEnum> devEnum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devEnum.PutVoid())))
        return;
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE (an empty category) gives no enumerator.
    if (devEnum->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK || !monikers) return;
    Ignore(monikers->Reset());
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        DeviceName name;
        ReadFriendlyName(moniker.Get(), name);
        visit(moniker.Get(), name);
    }
}
