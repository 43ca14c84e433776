// Reference counting and interface lookup shared by every COM object of the layer.
//
// An object derives from CUnknown and implements NonDelegatingQueryInterface; its
// interface parts (IBaseFilter, IPin, own interfaces) get their IUnknown methods
// from DECLARE_IUNKNOWN, which forwards to the owner: the outer unknown when the
// object is aggregated, otherwise the object's own non-delegating unknown.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include <atomic>

// The IUnknown of an object that is never forwarded to an outer unknown. Its three
// methods occupy the same vtable slots as IUnknown's, so a pointer to it can stand in
// for an IUnknown (that is how GetOwner and the class factory hand it out).
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

class CUnknown : public INonDelegatingUnknown {
public:
    // name: a debugging label (not kept). outer: the controlling unknown when the
    // object is aggregated, null otherwise.
    CUnknown(const char* name, IUnknown* outer);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    // Answers IID_IUnknown with the non-delegating unknown. Derived classes answer
    // their own interfaces through GetInterface and pass the rest to their base.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    // Deletes the object when the count reaches 0 (the count is parked high while
    // the destructor runs, so a stray AddRef/Release pair there cannot recurse).
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The unknown that the interface parts forward to.
    IUnknown* GetOwner() const { return m_pOwner; }

    // Whether construction made every part of the object (pins, for example);
    // the class factory deletes an object that reports a failure and returns it.
    virtual HRESULT ConstructionResult() const { return S_OK; }

protected:
    std::atomic<LONG> m_cRef{0};

private:
    IUnknown* m_pOwner;
};

// Hands out p with a new reference: the usual answer inside NonDelegatingQueryInterface,
// for example GetInterface(static_cast<IBaseFilter*>(this), ppv).
HRESULT GetInterface(IUnknown* p, void** ppv);

// The IUnknown methods of every interface part of a CUnknown-derived class.
#define DECLARE_IUNKNOWN                                          \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override \
    {                                                             \
        return GetOwner()->QueryInterface(riid, ppv);             \
    }                                                             \
    STDMETHODIMP_(ULONG) AddRef() override                        \
    {                                                             \
        return GetOwner()->AddRef();                              \
    }                                                             \
    STDMETHODIMP_(ULONG) Release() override                       \
    {                                                             \
        return GetOwner()->Release();                             \
    }

// Number of live CUnknown objects of this module plus IClassFactory::LockServer
// locks; DllCanUnloadNow answers S_OK only when it is 0.
LONG ModuleObjectCount();
void ModuleLock(bool lock);
