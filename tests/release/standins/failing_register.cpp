// A DLL whose DllRegisterServer and DllUnregisterServer fail, as a filter's do
// when something other than rights stops them: regsvr32 ends with 5 then.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer()
{
    return E_UNEXPECTED;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer()
{
    return E_UNEXPECTED;
}
