// StandInMux.dll: the factory table, the four exports and the registration of the
// stand-in AVI Mux (CLSID_AviDest) and File Writer (CLSID_FileWriter).
// Registering puts this DLL in the place of the system's server for each class
// and keeps the system's path beside it, so unregistering gives the class back
// to the system. The filter-mapper entries of the classes ("AVI Mux", "File
// writer") are the system's and are left alone.
#include "CAviMux.h"
#include "CFileWriter.h"
#include "DllExports.h"
#include "Streaming.h"
#include "common/HResult.h"

#include <string>

namespace {

CUnknown* CreateMux(IUnknown* outer, HRESULT* hr)
{
    return CAviMux::Create(outer, hr);
}

CUnknown* CreateWriter(IUnknown* outer, HRESULT* hr)
{
    return CFileWriter::Create(outer, hr);
}

const CFactoryTemplate Templates[] = {{L"AVI mux", &CLSID_AviDest, CreateMux, nullptr},
                                      {L"File writer", &CLSID_FileWriter, CreateWriter, nullptr}};
constexpr int TemplateCount = sizeof(Templates) / sizeof(Templates[0]);

constexpr wchar_t SystemServerValue[] = L"SystemServer";

std::wstring ClassKey(REFCLSID id)
{
    wchar_t clsid[40] = {};
    StringFromGUID2(id, clsid, 40);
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
    for (const CFactoryTemplate& t : Templates) {
        const std::wstring key = ClassKey(*t.clsid);
        std::wstring current = ReadString(key + L"\\InprocServer32", nullptr);
        if (!current.empty() && _wcsicmp(current.c_str(), OwnPath().c_str()) != 0)
            RETURN_IF_FAILED(WriteString(key, SystemServerValue, current));
    }
    return RegisterServer(Templates, TemplateCount, true);
}

STDAPI DllUnregisterServer()
{
    for (const CFactoryTemplate& t : Templates) {
        const std::wstring key = ClassKey(*t.clsid);
        std::wstring system = ReadString(key, SystemServerValue);
        if (system.empty()) {
            RETURN_IF_FAILED(RegisterServer(&t, 1, false));
            continue;
        }
        RETURN_IF_FAILED(WriteString(key + L"\\InprocServer32", nullptr, system));
        (void)RegDeleteKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), SystemServerValue);
    }
    return S_OK;
}
