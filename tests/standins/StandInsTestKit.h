// Helpers of the stand-in tests: device lookup through the system device
// enumerator, the test rig configuration, graphs and pins.
#pragma once
#include <windows.h>
#include <dshow.h>
#include <gtest/gtest.h>

#include "common/ComPtr.h"
#include "support/WaitFor.h"

#include <string>
#include <utility>
#include <vector>

namespace kit {

inline std::wstring FriendlyName(IMoniker* moniker)
{
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) return L"";
    VARIANT v;
    VariantInit(&v);
    std::wstring name;
    if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) name = v.bstrVal;
    VariantClear(&v);
    return name;
}

// Friendly names of a device category, in the enumerator's order.
inline std::vector<std::wstring> DeviceNames(const GUID& category)
{
    std::vector<std::wstring> names;
    ComPtr<ICreateDevEnum> devenum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devenum.PutVoid())))
        return names;
    ComPtr<IEnumMoniker> monikers;
    if (devenum->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK) return names;
    ComPtr<IMoniker> m;
    while (monikers->Next(1, m.Put(), nullptr) == S_OK) names.push_back(FriendlyName(m.Get()));
    return names;
}

// The filter of the device with this friendly name, bound as the program binds it.
inline ComPtr<IBaseFilter> BindDevice(const GUID& category, const std::wstring& name)
{
    ComPtr<ICreateDevEnum> devenum;
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devenum.PutVoid())) ||
        devenum->CreateClassEnumerator(category, monikers.Put(), 0) != S_OK)
        return filter;
    ComPtr<IMoniker> m;
    while (monikers->Next(1, m.Put(), nullptr) == S_OK) {
        if (FriendlyName(m.Get()) == name) {
            m->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
            break;
        }
    }
    return filter;
}

// HKCU\Software\Vireska\TestRig, written as scripts/testrig-config.sh writes it.
class RigConfig {
public:
    static void Clear() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Vireska\\TestRig"); }
    static void Set(const wchar_t* name, DWORD value)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vireska\\TestRig", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static void Set(const wchar_t* name, const std::wstring& value)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vireska\\TestRig", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // Registers StandIns.dll again, so the device lists follow the configuration.
    static HRESULT Reregister()
    {
        std::string path = BinPath("StandIns.dll");
        HMODULE dll = LoadLibraryA(path.c_str());
        if (!dll) return HRESULT_FROM_WIN32(GetLastError());
        auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(
            reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
        HRESULT hr = reg ? reg() : E_FAIL;
        FreeLibrary(dll);
        return hr;
    }
    // A file of the build's bin directory (VIRESKA_BIN is a Unix path; Wine maps / to Z:).
    static std::string BinPath(const char* file)
    {
        const char* bin = getenv("VIRESKA_BIN");
        std::string path = bin ? bin : ".";
        if (!path.empty() && path[0] == '/') path = "Z:" + path;
        for (char& c : path)
            if (c == '/') c = '\\';
        return path + "\\" + file;
    }
};

inline std::wstring FilterName(IBaseFilter* f)
{
    FILTER_INFO info = {};
    if (FAILED(f->QueryFilterInfo(&info))) return L"";
    if (info.pGraph) info.pGraph->Release();
    return info.achName;
}

inline std::vector<std::wstring> FilterNames(IGraphBuilder* graph)
{
    std::vector<std::wstring> names;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Put()))) return names;
    ComPtr<IBaseFilter> f;
    while (filters->Next(1, f.Put(), nullptr) == S_OK) names.push_back(FilterName(f.Get()));
    return names;
}

inline ComPtr<IPin> Pin(IBaseFilter* f, const wchar_t* name)
{
    ComPtr<IPin> pin;
    f->FindPin(name, pin.Put());
    return pin;
}

// A filter graph with a capture graph builder bound to it.
struct Graph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;

    Graph()
    {
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, builder.PutVoid()),
                  S_OK);
        if (builder) builder->SetFiltergraph(graph.Get());
        if (graph) graph.QueryTo(control);
    }
    // Stops and releases everything; the graph's last Release must reach 0.
    ULONG Close()
    {
        if (control) control->Stop();
        control = nullptr;
        builder = nullptr;
        return graph ? graph.Detach()->Release() : 0;
    }
};

template <class T>
ComPtr<T> Create(const CLSID& clsid, REFIID iid)
{
    ComPtr<T> p;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, p.PutVoid());
    return p;
}

// Waits until pred() holds or ms pass, pumping messages (the VMR's window needs them).
template <class Pred>
bool WaitFor(Pred pred, DWORD ms)
{
    DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > ms) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    return true;
}

// COM on the test's thread, and a configuration put back as it was found (none).
class StandInsTest : public testing::Test {
protected:
    // COM comes before the fixture's members (graphs) and goes after them.
    StandInsTest() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~StandInsTest() override { CoUninitialize(); }
    void TearDown() override
    {
        if (changedConfig_) {
            RigConfig::Clear();
            EXPECT_EQ(RigConfig::Reregister(), S_OK);
        }
    }
    void Configure(std::initializer_list<std::pair<const wchar_t*, std::wstring>> values)
    {
        changedConfig_ = true;
        RigConfig::Clear();
        for (auto& v : values) RigConfig::Set(v.first, v.second);
        ASSERT_EQ(RigConfig::Reregister(), S_OK);
    }

private:
    bool changedConfig_ = false;
};

}  // namespace kit
