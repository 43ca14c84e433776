#include "CountingPin.h"
#include <vfwmsgs.h>

HRESULT CountingPin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IMemInputPin) {
        // Only an input pin takes samples; an output peer must look like one.
        if (dir_ != PINDIR_INPUT) return E_NOINTERFACE;
        *ppv = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return CountingUnknown<IPin>::QueryInterface(riid, ppv);
}

HRESULT CountingPin::ConnectedTo(IPin** pin)
{
    if (!pin) return E_POINTER;
    *pin = nullptr;
    return VFW_E_NOT_CONNECTED;
}

HRESULT CountingPin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) return E_POINTER;
    info->pFilter = nullptr;
    info->achName[0] = L'\0';
    info->dir = dir_;
    return S_OK;
}

HRESULT CountingPin::QueryDirection(PIN_DIRECTION* dir)
{
    if (!dir) return E_POINTER;
    *dir = dir_;
    return S_OK;
}

HRESULT CountingPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator) return E_POINTER;
    *allocator = offered_;
    if (!offered_) return VFW_E_NO_ALLOCATOR;
    offered_->AddRef();
    return S_OK;
}

HRESULT CountingPin::NotifyAllocator(IMemAllocator* allocator, BOOL)
{
    notified_ = allocator;
    return notifyResult_;
}
