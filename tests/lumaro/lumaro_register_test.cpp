// Lumaro.dll's registration: the COM class and the filter-mapper entry that
// regsvr32 writes into the test prefix, and their removal by DllUnregisterServer.
// It unregisters and registers again, so it runs alone (SERIAL).
#include "common/ComPtr.h"
#include "filter/IYCEx.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <dshow.h>
#include <string>

namespace {

const wchar_t kClassKey[] = L"CLSID\\{0FA4FA91-F719-4A66-9D2A-C5CBCAB7B83E}";

std::wstring RegString(HKEY root, const std::wstring& key, const wchar_t* value)
{
    wchar_t buf[MAX_PATH] = {};
    DWORD size = sizeof(buf);
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return buf;
}

struct MapperEntry {
    bool found = false;
    std::wstring name;
    DWORD version = 0, merit = 0, pins = 0;
};

// The filter as the system device enumerator lists it among the DirectShow filters.
MapperEntry FindInMapper()
{
    MapperEntry entry;
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.PutVoid())))
        return entry;
    ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0) != S_OK) return entry;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) continue;
        VARIANT v;
        VariantInit(&v);
        if (FAILED(bag->Read(L"CLSID", &v, nullptr))) continue;
        CLSID clsid = {};
        bool ours = v.vt == VT_BSTR && SUCCEEDED(CLSIDFromString(v.bstrVal, &clsid)) && clsid == CLSID_Lumaro;
        VariantClear(&v);
        if (!ours) continue;
        entry.found = true;
        if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) entry.name = v.bstrVal;
        VariantClear(&v);
        // The mapper's binary filter data opens with version, merit and pin count.
        if (SUCCEEDED(bag->Read(L"FilterData", &v, nullptr)) && v.vt == (VT_ARRAY | VT_UI1)) {
            const DWORD* data = nullptr;
            if (v.parray->rgsabound[0].cElements >= 12 &&
                SUCCEEDED(SafeArrayAccessData(v.parray, (void**)&data))) {
                entry.version = data[0];
                entry.merit = data[1];
                entry.pins = data[2];
                SafeArrayUnaccessData(v.parray);
            }
        }
        VariantClear(&v);
    }
    return entry;
}

HRESULT CreateFilter()
{
    ComPtr<IBaseFilter> filter;
    return CoCreateInstance(CLSID_Lumaro, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
}

void ExpectRegistered()
{
    EXPECT_EQ(L"Tamsel Lumaro", RegString(HKEY_CLASSES_ROOT, kClassKey, nullptr));
    std::wstring server =
        RegString(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\InprocServer32", nullptr);
    ASSERT_GE(server.size(), 10u) << "no in-process server";
    EXPECT_EQ(0, _wcsicmp(server.substr(server.size() - 10).c_str(), L"Lumaro.dll")) << server.c_str();
    EXPECT_EQ(L"Both",
              RegString(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\InprocServer32", L"ThreadingModel"));
    EXPECT_EQ(S_OK, CreateFilter());

    MapperEntry m = FindInMapper();
    ASSERT_TRUE(m.found) << "not among the DirectShow filters";
    EXPECT_EQ(L"Tamsel Lumaro", m.name);
    EXPECT_EQ(DWORD(MERIT_DO_NOT_USE), m.merit);
    EXPECT_EQ(2u, m.pins);
}

class LumaroRegisterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

}  // namespace

TEST_F(LumaroRegisterTest, RegisteredAsComServerAndFilter)
{
    ExpectRegistered();
}

// The registered pins as the filter mapper matches them: an input and an output
// of video UYVY each, so a search for UYVY in and out finds the filter (merit
// "do not use" included) and a search for another subtype does not.
TEST_F(LumaroRegisterTest, RegisteredPinsMatchUyvyInAndOutOnly)
{
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     mapper.PutVoid()));
    auto finds = [&](const GUID& inSub, const GUID& outSub) {
        const GUID in[] = {MEDIATYPE_Video, inSub}, out[] = {MEDIATYPE_Video, outSub};
        ComPtr<IEnumMoniker> found;
        if (FAILED(mapper->EnumMatchingFilters(found.Put(), 0, TRUE, MERIT_DO_NOT_USE, TRUE, 1, in, nullptr,
                                               nullptr, FALSE, TRUE, 1, out, nullptr, nullptr)) ||
            !found)
            return false;
        ComPtr<IMoniker> moniker;
        while (found->Next(1, moniker.Put(), nullptr) == S_OK) {
            ComPtr<IPropertyBag> bag;
            if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) continue;
            VARIANT v;
            VariantInit(&v);
            const bool lumaro = SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR &&
                                std::wstring(v.bstrVal) == L"Tamsel Lumaro";
            VariantClear(&v);
            if (lumaro) return true;
        }
        return false;
    };
    EXPECT_TRUE(finds(MEDIASUBTYPE_UYVY, MEDIASUBTYPE_UYVY));
    EXPECT_FALSE(finds(MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY)) << "input registered as UYVY only";
    EXPECT_FALSE(finds(MEDIASUBTYPE_UYVY, MEDIASUBTYPE_RGB24)) << "output registered as UYVY only";
}

TEST_F(LumaroRegisterTest, UnregisteringRemovesBothAndRegisteringRestoresThem)
{
    std::string path = testsupport::BinPath("Lumaro.dll");
    HMODULE dll = LoadLibraryA(path.c_str());
    ASSERT_TRUE(dll) << path;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto unreg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllUnregisterServer")));
    auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
    ASSERT_TRUE(unreg && reg);

    EXPECT_EQ(S_OK, unreg());
    EXPECT_EQ(L"<missing>", RegString(HKEY_CLASSES_ROOT, kClassKey, nullptr));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateFilter());
    EXPECT_FALSE(FindInMapper().found);
    EXPECT_EQ(S_OK, unreg()) << "removing what is gone is not an error";

    EXPECT_EQ(S_OK, reg());
    ExpectRegistered();
    FreeLibrary(dll);
}
