#include "Register.h"
#include "../common/ComPtr.h"
#include "../common/HResult.h"
#include <uuids.h>
#include <vfwmsgs.h>
#include <string>
#include <vector>

// The lookup adds no reference to the module, so callers must not free the handle.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    // The layer is linked statically, so the module holding this function is the
    // DLL (or EXE) being registered.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

namespace {

std::wstring ClsidKey(const CLSID& clsid)
{
    // The braced GUID text takes 38 characters and a terminator, which fits in 40.
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // The registry wants bytes including the terminator: "Both" is stored as 5 wide characters, 10
    // bytes.
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(rc);
}

HRESULT RegisterComClass(const CFactoryTemplate& t, const std::wstring& modulePath)
{
    const std::wstring path = ClsidKey(*t.clsid);
    HKEY key = nullptr;
    // Opens the key if it already exists, so registering again overwrites the old values.
    LONG rc =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RETURN_IF_FAILED(HRESULT_FROM_WIN32(rc));
    HRESULT hr = SetString(key, nullptr, t.name ? t.name : L"");
    HKEY server = nullptr;
    if (SUCCEEDED(hr)) {
        rc = RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
        hr = HRESULT_FROM_WIN32(rc);
    }
    if (SUCCEEDED(hr)) hr = SetString(server, nullptr, modulePath);
    if (SUCCEEDED(hr)) hr = SetString(server, L"ThreadingModel", L"Both");
    if (server) RegCloseKey(server);
    RegCloseKey(key);
    return hr;
}

HRESULT UnregisterComClass(const CFactoryTemplate& t)
{
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClsidKey(*t.clsid).c_str());
    // A class that was never registered counts as removed, which makes unregistering repeatable.
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
    return HRESULT_FROM_WIN32(rc);
}

// COM for the duration of a registration call, when the caller has none.
class ComScope {
public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }

private:
    HRESULT m_hr;
};

}  // namespace

HRESULT RegisterFilterSetup(const FilterSetup& setup, bool reg)
{
    // Declared before mapper so that it is destroyed after it: the interface must be released
    // before CoUninitialize.
    ComScope com;
    ComPtr<IFilterMapper2> mapper;
    RETURN_IF_FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                      mapper.PutVoid()));
    const CLSID* category = setup.category ? setup.category : &CLSID_LegacyAmFilterCategory;
    if (!reg) {
        HRESULT hr = mapper->UnregisterFilter(category, nullptr, *setup.clsid);
        // Nothing registered is the state asked for.
        if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == VFW_E_NOT_FOUND) return S_OK;
        return hr;
    }

    bool version2 = false;
    // The version 1 pin structure has no field for a category, so a single pin with one moves the
    // whole filter to version 2.
    for (UINT i = 0; i < setup.pinCount; ++i)
        if (setup.pins[i].category) version2 = true;

    REGFILTER2 filter = {};
    filter.dwMerit = setup.merit;
    // Both vectors live outside the branches because filter points into one of them until
    // RegisterFilter returns.
    std::vector<REGFILTERPINS> pins1;
    std::vector<REGFILTERPINS2> pins2;
    if (!version2) {
        filter.dwVersion = 1;
        for (UINT i = 0; i < setup.pinCount; ++i) {
            const PinSetup& p = setup.pins[i];
            REGFILTERPINS r = {};
            // The mapper only reads the name.
            r.strName = const_cast<LPWSTR>(p.name ? p.name : L"");
            r.bRendered = p.rendered;
            r.bOutput = p.output;
            r.bZero = p.zero;
            r.bMany = p.many;
            r.clsConnectsToFilter = p.connectsToFilter ? p.connectsToFilter : &CLSID_NULL;
            r.strConnectsToPin = p.connectsToPin;
            r.nMediaTypes = p.typeCount;
            r.lpMediaType = p.types;
            pins1.push_back(r);
        }
        filter.cPins = static_cast<ULONG>(pins1.size());
        // Taken only after the last push_back, as growth would move the array.
        filter.rgPins = pins1.data();
    } else {
        filter.dwVersion = 2;
        for (UINT i = 0; i < setup.pinCount; ++i) {
            const PinSetup& p = setup.pins[i];
            REGFILTERPINS2 r = {};
            r.dwFlags = (p.zero ? REG_PINFLAG_B_ZERO : 0) | (p.rendered ? REG_PINFLAG_B_RENDERER : 0) |
                        (p.many ? REG_PINFLAG_B_MANY : 0) | (p.output ? REG_PINFLAG_B_OUTPUT : 0);
            r.cInstances = 1;
            r.nMediaTypes = p.typeCount;
            r.lpMediaType = p.types;
            r.clsPinCategory = p.category;
            pins2.push_back(r);
        }
        filter.cPins2 = static_cast<ULONG>(pins2.size());
        filter.rgPins2 = pins2.data();
    }
    // The null instance name matches the one passed to UnregisterFilter, so removal finds this
    // entry under the same category and CLSID.
    return mapper->RegisterFilter(*setup.clsid, setup.name, nullptr, category, nullptr, &filter);
}

HRESULT RegisterServer(const CFactoryTemplate* templates, int count, bool reg)
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(ThisModule(), path, MAX_PATH + 1);
    // A path that does not fit is cut and reported as the full buffer size, 261, which exceeds
    // MAX_PATH (260); registering a cut path would point COM at the wrong file.
    RETURN_HR_IF(E_FAIL, n == 0 || n > MAX_PATH);
    const std::wstring modulePath(path);

    HRESULT result = S_OK;
    // Registering stops at the first failure and leaves earlier rows in place.
    for (int i = 0; i < count; ++i) {
        const CFactoryTemplate& t = templates[i];
        if (reg) {
            // The class first: the mapper's entry points at it.
            RETURN_IF_FAILED(RegisterComClass(t, modulePath));
            if (t.setup) RETURN_IF_FAILED(RegisterFilterSetup(*t.setup, true));
        } else {
            // Go on through the table so one failure leaves as little behind as possible.
            HRESULT hr = t.setup ? RegisterFilterSetup(*t.setup, false) : S_OK;
            HRESULT hr2 = UnregisterComClass(t);
            // Keeps the first failure of the table; within a row the mapper's error comes before
            // the class key's.
            if (SUCCEEDED(result)) result = FAILED(hr) ? hr : hr2;
        }
    }
    return result;
}
