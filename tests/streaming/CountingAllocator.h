// An allocator that counts its references. It grants whatever is asked and hands
// out no buffers: the owner tests connect and disconnect, they do not stream.
#pragma once
#include "CountingUnknown.h"
#include <strmif.h>
#include <vfwmsgs.h>

class CountingAllocator : public CountingUnknown<IMemAllocator> {
public:
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        if (!request || !actual) return E_POINTER;
        props_ = *actual = *request;
        return S_OK;
    }
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override
    {
        if (!props) return E_POINTER;
        *props = props_;
        return S_OK;
    }
    STDMETHODIMP Commit() override { return S_OK; }
    STDMETHODIMP Decommit() override { return S_OK; }
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override
    {
        if (sample) *sample = nullptr;
        return VFW_E_NOT_COMMITTED;
    }
    STDMETHODIMP ReleaseBuffer(IMediaSample*) override { return S_OK; }

private:
    ALLOCATOR_PROPERTIES props_ = {};
};
