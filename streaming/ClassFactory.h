// The class factory over a DLL's factory-template table, and the DllGetClassObject /
// DllCanUnloadNow bodies.
#pragma once
#include "FilterSetup.h"
#include "Unknown.h"

// Creates an object with no reference counted yet (the factory takes the first).
// Returns null with *hr set on failure; may also return an object with a failed *hr,
// which the factory then deletes.
using CreateInstanceFn = CUnknown* (*)(IUnknown* outer, HRESULT* hr);

struct CFactoryTemplate {
    const wchar_t* name;  // COM class name (HKCR\CLSID\{...} default value)
    const CLSID* clsid;
    CreateInstanceFn create;
    const FilterSetup* setup;  // null: the class is registered with COM only
};

class CClassFactory : public IClassFactory, public CUnknown {
public:
    explicit CClassFactory(const CFactoryTemplate* tmpl);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // An outer unknown requires riid IID_IUnknown (CLASS_E_NOAGGREGATION otherwise).
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    const CFactoryTemplate* m_pTemplate;
};

// DllGetClassObject: a factory for the template whose clsid matches, or
// CLASS_E_CLASSNOTAVAILABLE.
HRESULT GetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid, REFIID riid, void** ppv);
// DllCanUnloadNow: S_OK when no object of the module lives and no lock is held.
HRESULT CanUnloadNow();
