/*
 * Walks a pin's media types by asking GetMediaType for one position at a time; no list is kept
 * here. The cursor is a position plus the type version it belongs to. Next, Skip and Clone refuse
 * once the pin's version differs, and Reset adopts the current version and starts again at 0.
 */
#include "EnumMediaTypes.h"
#include "../common/HResult.h"
#include <new>

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, int position, int version)
    : pin_(pin), position_(position), version_(version)
{}

CEnumMediaTypes::~CEnumMediaTypes() = default;

HRESULT CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv)
{
    RETURN_HR_IF(E_POINTER, !ppv);
    if (riid == IID_IEnumMediaTypes || riid == IID_IUnknown) {
        *ppv = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CEnumMediaTypes::AddRef()
{
    return static_cast<ULONG>(++ref_);
}

ULONG CEnumMediaTypes::Release()
{
    LONG n = --ref_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    RETURN_HR_IF(E_POINTER, !types);
    // Without fetched the caller could not learn of a short result, so only a request for one type
    // may omit it.
    RETURN_HR_IF(E_INVALIDARG, !fetched && count != 1);
    if (fetched) *fetched = 0;
    AutoLock lock(pin_->Filter()->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, version_ != pin_->GetMediaTypeVersion());
    ULONG n = 0;
    while (n < count) {
        CMediaType mt;
        // Any result but S_OK ends the list, errors included. With three types, Next(5) from
        // position 0 returns three, sets fetched to 3 and answers S_FALSE.
        if (pin_->GetMediaType(position_, &mt) != S_OK) break;
        ++position_;
        types[n] = CreateMediaType(&mt);
        if (!types[n]) {
            // Hand back only what was complete.
            for (ULONG i = 0; i < n; ++i) {
                DeleteMediaType(types[i]);
                types[i] = nullptr;
            }
            return E_OUTOFMEMORY;
        }
        ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG count)
{
    AutoLock lock(pin_->Filter()->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, version_ != pin_->GetMediaTypeVersion());
    for (ULONG i = 0; i < count; ++i) {
        CMediaType mt;
        // The pin gives no count of types, so each position is probed; Skip(5) from position 1 of
        // three types stops at 3.
        if (pin_->GetMediaType(position_, &mt) != S_OK) return S_FALSE;
        ++position_;
    }
    return S_OK;
}

HRESULT CEnumMediaTypes::Reset()
{
    position_ = 0;
    version_ = pin_->GetMediaTypeVersion();
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    RETURN_HR_IF(E_POINTER, !ppEnum);
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, version_ != pin_->GetMediaTypeVersion());
    *ppEnum = new (std::nothrow) CEnumMediaTypes(pin_.Get(), position_, version_);
    RETURN_IF_NULL_ALLOC(*ppEnum);
    return S_OK;
}
