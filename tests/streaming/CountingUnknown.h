// The reference count of the owner tests' fakes. A fake never deletes itself: the
// test owns it (on its stack), so a holder that forgets a Release leaves Held()
// above 0 and one that releases twice takes it below 0, where a real object would
// have leaked or been freed under someone's feet.
#pragma once
#include <unknwn.h>
#include <atomic>

template <class Itf>
class CountingUnknown : public Itf {
public:
    CountingUnknown() = default;
    CountingUnknown(const CountingUnknown&) = delete;
    CountingUnknown& operator=(const CountingUnknown&) = delete;
    virtual ~CountingUnknown() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != __uuidof(Itf)) return E_NOINTERFACE;
        *ppv = static_cast<Itf*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++held_); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--held_); }

    // References taken and not yet given back.
    LONG Held() const { return held_; }

protected:
    std::atomic<LONG> held_{0};
};
