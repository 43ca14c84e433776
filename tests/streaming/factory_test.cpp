// Class factory, aggregation, module object count and registration.
#include "FailingAllocations.h"
#include "TestFilters.h"
#include "TestSupport.h"
#include "../../common/ComPtr.h"
#include <new>
#include <string>

namespace {

// {6B1F3C52-0D8E-4C55-9A61-3E0F5E2A7B10}: registered only by the registration test.
const CLSID CLSID_TestDevice = {0x6b1f3c52, 0x0d8e, 0x4c55, {0x9a, 0x61, 0x3e, 0x0f, 0x5e, 0x2a, 0x7b, 0x10}};

CUnknown* CreateSource(IUnknown*, HRESULT* hr)
{
    auto* f = new (std::nothrow) CTestSource();
    if (!f) *hr = E_OUTOFMEMORY;
    return f;
}

CUnknown* CreateFailing(IUnknown*, HRESULT* hr)
{
    *hr = E_ACCESSDENIED;
    return nullptr;
}

const REGPINTYPES Types[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};
const PinSetup Pins[] = {
    PinSetup::Output(L"Capture", Types).InCategory(&PIN_CATEGORY_CAPTURE),
};
const FilterSetup DeviceSetup =
    FilterSetup::Of(&CLSID_TestDevice, L"Streaming Test Device", MERIT_DO_NOT_USE, Pins)
        .InCategory(&CLSID_VideoInputDeviceCategory);

// {6B1F3C52-0D8E-4C55-9A61-3E0F5E2A7B11}: a plain filter, pins in version 1.
const CLSID CLSID_TestLegacy = {0x6b1f3c52, 0x0d8e, 0x4c55, {0x9a, 0x61, 0x3e, 0x0f, 0x5e, 0x2a, 0x7b, 0x11}};
const PinSetup LegacyPins[] = {
    PinSetup::Input(L"Input", Types),
    PinSetup::Output(L"Output", Types),
};
const FilterSetup LegacySetup =
    FilterSetup::Of(&CLSID_TestLegacy, L"Streaming Test Legacy", MERIT_DO_NOT_USE, LegacyPins);

const CFactoryTemplate Templates[] = {
    {L"Test source", &CLSID_TestSource, CreateSource, nullptr},
    {L"Failing", &CLSID_TestSink, CreateFailing, nullptr},
    {L"Streaming Test Device", &CLSID_TestDevice, CreateSource, &DeviceSetup},
    {L"Streaming Test Legacy", &CLSID_TestLegacy, CreateSource, &LegacySetup},
};
constexpr int TemplateCount = 4;

// The filter mapper's entry of clsid in the legacy filter category.
bool LegacyEntryExists(const CLSID& clsid)
{
    wchar_t category[40], filter[40];
    StringFromGUID2(CLSID_LegacyAmFilterCategory, category, 40);
    StringFromGUID2(clsid, filter, 40);
    std::wstring path = std::wstring(L"CLSID\\") + category + L"\\Instance\\" + filter;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    const bool hasData =
        RegQueryValueExW(key, L"FilterData", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0;
    RegCloseKey(key);
    return hasData;
}

// An outer object holding an aggregated inner unknown; counts its own references.
struct Outer : IUnknown {
    LONG ref = 1;
    IUnknown* inner = nullptr;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++ref; }
    STDMETHODIMP_(ULONG) Release() override { return --ref; }
};

bool DeviceListed(const wchar_t* friendlyName)
{
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.PutVoid())))
        return false;
    ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK)
        return false;
    for (;;) {
        ComPtr<IMoniker> m;
        if (monikers->Next(1, m.Put(), nullptr) != S_OK) return false;
        ComPtr<IPropertyBag> bag;
        if (FAILED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) continue;
        VARIANT v;
        VariantInit(&v);
        bool same = SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR &&
                    std::wstring(v.bstrVal) == friendlyName;
        VariantClear(&v);
        if (same) return true;
    }
}

bool ClassKeyExists(const CLSID& clsid, std::wstring* server)
{
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    std::wstring path = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value;
    RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    wchar_t model[32] = {};
    size = sizeof model;
    RegQueryValueExW(key, L"ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(model), &size);
    RegCloseKey(key);
    *server = std::wstring(value) + L"|" + model;
    return true;
}

}  // namespace

TEST(ClassFactory, CreatesCountsAndRefuses)
{
    ASSERT_EQ(S_OK, CanUnloadNow()) << "objects of earlier tests are still alive";

    IClassFactory* factory = nullptr;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              GetClassObject(Templates, TemplateCount, CLSID_TestTransform, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, GetClassObject(Templates, TemplateCount, CLSID_TestSource, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "a live factory keeps the module";

    IBaseFilter* filter = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    CLSID clsid;
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_TestSource, clsid);
    IPin* pin = nullptr;
    EXPECT_EQ(S_OK, filter->FindPin(L"Capture", &pin));
    // A pin's IUnknown lives as long as the filter; the filter's identity is its own.
    IUnknown* pinUnknown = nullptr;
    EXPECT_EQ(S_OK, pin->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pinUnknown)));
    pinUnknown->Release();
    pin->Release();

    Outer outer;
    IUnknown* notAllowed = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              factory->CreateInstance(&outer, IID_IBaseFilter, reinterpret_cast<void**>(&notAllowed)));
    EXPECT_EQ(nullptr, notAllowed);

    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(0u, ReleaseLast(filter));
    EXPECT_EQ(0u, ReleaseLast(factory));
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "the server lock keeps the module";
    ASSERT_EQ(S_OK, GetClassObject(Templates, TemplateCount, CLSID_TestSink, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)));
    factory->LockServer(FALSE);
    EXPECT_EQ(E_ACCESSDENIED,
              factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&filter)));
    EXPECT_EQ(0u, ReleaseLast(factory));
    EXPECT_EQ(S_OK, CanUnloadNow());
}

// Out of memory at any allocation of a filter's creation (the filter, a pin, a
// base part) comes back from CreateInstance as E_OUTOFMEMORY with no object and
// nothing left alive; no exception crosses the factory.
TEST(ClassFactory, OutOfMemoryAnywhereInCreationIsReportedNotThrown)
{
    CUnknown* (*const createTransform)(IUnknown*, HRESULT*) = [](IUnknown*, HRESULT* hr) -> CUnknown* {
        auto* f = new (std::nothrow) CTestTransform();
        if (!f) *hr = E_OUTOFMEMORY;
        return f;
    };
    const CFactoryTemplate templates[] = {
        {L"Test transform", &CLSID_TestTransform, createTransform, nullptr},
        {L"Test source", &CLSID_TestSource, CreateSource, nullptr},
    };
    for (const CFactoryTemplate& t : templates) {
        SCOPED_TRACE(std::string(t.name, t.name + wcslen(t.name)));
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, GetClassObject(templates, 2, *t.clsid, IID_IClassFactory, factory.PutVoid()));
        const LONG alive = ModuleObjectCount();
        int failures = 0;
        for (int pass = 0; pass < 50; ++pass) {
            IBaseFilter* filter = reinterpret_cast<IBaseFilter*>(1);
            testsupport::FailAllocationAfter(pass);
            HRESULT hr = E_UNEXPECTED;
            try {
                hr = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
            } catch (...) {
                testsupport::AllocationFailureHappened();
                FAIL() << "an exception left CreateInstance at allocation " << pass;
            }
            if (!testsupport::AllocationFailureHappened()) {
                ASSERT_EQ(S_OK, hr);
                EXPECT_EQ(0u, ReleaseLast(filter));
                break;
            }
            ++failures;
            EXPECT_EQ(E_OUTOFMEMORY, hr) << "allocation " << pass;
            EXPECT_EQ(nullptr, filter) << "allocation " << pass;
            EXPECT_EQ(alive, ModuleObjectCount()) << "allocation " << pass << " left objects alive";
        }
        EXPECT_GE(failures, 2) << "at least the filter and a pin failed once each";
    }
}

TEST(ClassFactory, AggregatedObjectForwardsToOuter)
{
    Outer outer;
    struct Inner : CSource {
        explicit Inner(IUnknown* o) : CSource("Inner", o, CLSID_TestSource) {}
    };
    auto* object = new Inner(&outer);
    object->NonDelegatingAddRef();
    outer.inner = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(object));

    IBaseFilter* filter = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    const LONG before = outer.ref;
    filter->AddRef();
    EXPECT_EQ(before + 1, outer.ref) << "AddRef of an interface part goes to the outer unknown";
    filter->Release();
    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    filter->Release();
    EXPECT_EQ(1, outer.ref);
    EXPECT_EQ(0u, object->NonDelegatingRelease());
}

TEST(Registration, DeviceCategoryRoundTrip)
{
    ASSERT_EQ(S_OK, RegisterServer(Templates, TemplateCount, true));
    std::wstring server;
    ASSERT_TRUE(ClassKeyExists(CLSID_TestDevice, &server));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(std::wstring(self) + L"|Both", server);
    EXPECT_TRUE(DeviceListed(L"Streaming Test Device"));
    EXPECT_TRUE(LegacyEntryExists(CLSID_TestLegacy));

    ASSERT_EQ(S_OK, RegisterServer(Templates, TemplateCount, false));
    EXPECT_FALSE(ClassKeyExists(CLSID_TestDevice, &server));
    EXPECT_FALSE(DeviceListed(L"Streaming Test Device"));
    EXPECT_FALSE(LegacyEntryExists(CLSID_TestLegacy));
    // Removing what is gone is no error.
    EXPECT_EQ(S_OK, RegisterServer(Templates, TemplateCount, false));
}
