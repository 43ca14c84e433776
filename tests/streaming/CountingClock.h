// A reference clock that counts its references; its time moves 1 ms per reading.
#pragma once
#include "CountingUnknown.h"
#include <strmif.h>

class CountingClock : public CountingUnknown<IReferenceClock> {
public:
    STDMETHODIMP GetTime(REFERENCE_TIME* t) override
    {
        if (!t) return E_POINTER;
        *t = now_ += 10000;
        return S_OK;
    }
    STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

private:
    std::atomic<REFERENCE_TIME> now_{0};
};
