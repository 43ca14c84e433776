#include "Categories.h"
#include <dshow.h>

namespace cmptest {

std::vector<std::wstring> CategoryNames(REFCLSID category)
{
    std::vector<std::wstring> names;
    ICreateDevEnum* devEnum = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devEnum))))
        return names;
    IEnumMoniker* monikers = nullptr;
    if (devEnum->CreateClassEnumerator(category, &monikers, 0) == S_OK && monikers) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            std::wstring name;
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                                 reinterpret_cast<void**>(&bag)))) {
                VARIANT v;
                VariantInit(&v);
                if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) name = v.bstrVal;
                VariantClear(&v);
                bag->Release();
            }
            names.push_back(name);
            moniker->Release();
        }
        monikers->Release();
    }
    devEnum->Release();
    return names;
}

int PositionOf(const std::vector<std::wstring>& names, const std::wstring& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i) + 1;
    return 0;
}

std::string Ansi(const std::wstring& text)
{
    char buffer[512] = {};
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
}

}  // namespace cmptest
