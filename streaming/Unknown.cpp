#include "Unknown.h"
#include <climits>

namespace {
std::atomic<LONG> g_objects{0};
}

LONG ModuleObjectCount()
{
    return g_objects.load();
}

void ModuleLock(bool lock)
{
    if (lock)
        ++g_objects;
    else
        --g_objects;
}

CUnknown::CUnknown(const char*, IUnknown* outer)
    : m_pOwner(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)))
{
    ++g_objects;
}

CUnknown::~CUnknown()
{
    --g_objects;
}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
        *ppv = static_cast<INonDelegatingUnknown*>(this);
        NonDelegatingAddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CUnknown::NonDelegatingRelease()
{
    LONG n = --m_cRef;
    if (n == 0) {
        // Parked high so references taken and dropped by the destructors (pins
        // releasing through the filter) do not bring the count to 0 again.
        m_cRef = LONG_MAX / 2;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(n);
}

HRESULT GetInterface(IUnknown* p, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = p;
    p->AddRef();
    return S_OK;
}
