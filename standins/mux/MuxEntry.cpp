// StandInMux.dll: the factory table, the four exports and the registration of the
// stand-in AVI Mux under CLSID_AviDest. Registering puts this DLL in the place of
// the system's server for that class and keeps the system's path beside it, so
// unregistering gives the class back to the system. The filter-mapper entry of
// the class (name "AVI Mux") is the system's and is left alone.
#include "CAviMux.h"
#include "DllExports.h"
#include "Streaming.h"
#include "common/HResult.h"

#include <string>

namespace {

CUnknown* CreateMux(IUnknown* outer, HRESULT* hr)
{
    return CAviMux::Create(outer, hr);
}

const CFactoryTemplate Templates[] = {{L"AVI mux", &CLSID_AviDest, CreateMux, nullptr}};
constexpr int TemplateCount = sizeof(Templates) / sizeof(Templates[0]);

constexpr wchar_t SystemServerValue[] = L"SystemServer";

std::wstring ClassKey()
{
    wchar_t clsid[40] = {};
    StringFromGUID2(CLSID_AviDest, clsid, 40);
    return std::wstring(L"CLSID\\") + clsid;
}

std::wstring ReadString(const std::wstring& key, const wchar_t* value)
{
    wchar_t text[MAX_PATH + 1] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return {};
    return text;
}

HRESULT WriteString(const std::wstring& key, const wchar_t* value, const std::wstring& text)
{
    return HRESULT_FROM_WIN32(RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), value, REG_SZ, text.c_str(),
                                              DWORD((text.size() + 1) * sizeof(wchar_t))));
}

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH + 1] = {};
    GetModuleFileNameW(ThisModule(), path, MAX_PATH);
    return path;
}

}  // namespace

STREAMING_CLASS_OBJECT_EXPORTS(Templates, TemplateCount)

STDAPI DllRegisterServer()
{
    const std::wstring key = ClassKey();
    std::wstring current = ReadString(key + L"\\InprocServer32", nullptr);
    if (!current.empty() && _wcsicmp(current.c_str(), OwnPath().c_str()) != 0)
        RETURN_IF_FAILED(WriteString(key, SystemServerValue, current));
    return RegisterServer(Templates, TemplateCount, true);
}

STDAPI DllUnregisterServer()
{
    const std::wstring key = ClassKey();
    std::wstring system = ReadString(key, SystemServerValue);
    if (system.empty()) return RegisterServer(Templates, TemplateCount, false);
    RETURN_IF_FAILED(WriteString(key + L"\\InprocServer32", nullptr, system));
    (void)RegDeleteKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), SystemServerValue);
    return S_OK;
}
