/*
 * Hands out a filter's pins by index, holding the filter lock while it reads the pin count and the
 * pins. The cursor is a position plus the pin version it belongs to; Next, Skip and Clone refuse
 * when the filter's version has moved on, and Reset takes up the new one.
 */
#include "EnumPins.h"
#include "BasePin.h"
#include "../common/HResult.h"
#include <new>

CEnumPins::CEnumPins(CBaseFilter* filter, int position, int version)
    : filter_(filter), position_(position), version_(version)
{}

CEnumPins::~CEnumPins() = default;

HRESULT CEnumPins::QueryInterface(REFIID riid, void** ppv)
{
    RETURN_HR_IF(E_POINTER, !ppv);
    if (riid == IID_IEnumPins || riid == IID_IUnknown) {
        *ppv = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CEnumPins::AddRef()
{
    return static_cast<ULONG>(++ref_);
}

ULONG CEnumPins::Release()
{
    LONG n = --ref_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    RETURN_HR_IF(E_POINTER, !pins);
    RETURN_HR_IF(E_INVALIDARG, !fetched && count != 1);
    if (fetched) *fetched = 0;
    AutoLock lock(filter_->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, version_ != filter_->GetPinVersion());
    ULONG n = 0;
    while (n < count && position_ < filter_->GetPinCount()) {
        CBasePin* pin = filter_->GetPin(position_++);
        // A position without a pin is passed over and does not count towards the result.
        if (!pin) continue;
        pins[n] = pin;
        // This reference belongs to the caller, who must release it.
        pin->AddRef();
        ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG count)
{
    AutoLock lock(filter_->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, version_ != filter_->GetPinVersion());
    const int left = filter_->GetPinCount() - position_;
    // Compared as 64-bit, so a huge count cannot turn negative and the cast below sees only values
    // up to left. With three pins and position 1, Skip(2) reaches 3 with S_OK, while Skip(3) also
    // ends at 3 but answers S_FALSE.
    if (static_cast<LONGLONG>(count) > left) {
        position_ = filter_->GetPinCount();
        return S_FALSE;
    }
    position_ += static_cast<int>(count);
    return S_OK;
}

HRESULT CEnumPins::Reset()
{
    AutoLock lock(filter_->FilterLock());
    position_ = 0;
    version_ = filter_->GetPinVersion();
    return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** ppEnum)
{
    RETURN_HR_IF(E_POINTER, !ppEnum);
    AutoLock lock(filter_->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, version_ != filter_->GetPinVersion());
    *ppEnum = new (std::nothrow) CEnumPins(filter_.Get(), position_, version_);
    RETURN_IF_NULL_ALLOC(*ppEnum);
    return S_OK;
}
