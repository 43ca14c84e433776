#include "ClassFactory.h"
#include "../common/HResult.h"
#include <new>

CClassFactory::CClassFactory(const CFactoryTemplate* tmpl)
    : CUnknown("Class factory", nullptr), m_pTemplate(tmpl)
{}

HRESULT CClassFactory::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IClassFactory) return GetInterface(static_cast<IClassFactory*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    RETURN_HR_IF(E_POINTER, !ppv);
    *ppv = nullptr;
    // An aggregated object must hand its non-delegating unknown to the outer one.
    RETURN_HR_IF(CLASS_E_NOAGGREGATION, outer && riid != IID_IUnknown);
    HRESULT hr = S_OK;
    CUnknown* object = nullptr;
    // No exception may leave through COM: a throwing allocation anywhere in a
    // filter's constructor (its pins, a base class) ends here as E_OUTOFMEMORY.
    try {
        object = m_pTemplate->create(outer, &hr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = object->ConstructionResult();
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    object->NonDelegatingAddRef();
    hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock)
{
    ModuleLock(lock != FALSE);
    return S_OK;
}

HRESULT GetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid, REFIID riid, void** ppv)
{
    RETURN_HR_IF(E_POINTER, !ppv);
    *ppv = nullptr;
    for (int i = 0; i < count; ++i) {
        if (*templates[i].clsid != clsid) continue;
        auto* factory = new (std::nothrow) CClassFactory(&templates[i]);
        RETURN_IF_NULL_ALLOC(factory);
        factory->NonDelegatingAddRef();
        HRESULT hr = factory->NonDelegatingQueryInterface(riid, ppv);
        factory->NonDelegatingRelease();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow()
{
    return ModuleObjectCount() == 0 ? S_OK : S_FALSE;
}
