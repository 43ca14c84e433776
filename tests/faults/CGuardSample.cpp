/*
 * Wraps a placed stretch of a GuardBuffer as a reference-counted media sample. It neither copies
 * nor frees the bytes, so the GuardBuffer has to outlive it. The creator holds the first
 * reference; the last Release deletes the sample, and the destructor reports to the allocator if
 * there is one. The setters store plain values without a lock.
 */
#include "CGuardSample.h"
#include "CGuardAllocator.h"

CGuardSample::CGuardSample(GuardBuffer* buffer, BYTE* data, long size, CGuardAllocator* allocator)
    : buffer_(buffer), data_(data), size_(size), allocator_(allocator)
{
    if (allocator_) allocator_->AddRef();
}

CGuardSample::~CGuardSample()
{
    if (!allocator_) return;
    // Returned comes before Release, which may drop the allocator's last reference.
    allocator_->Returned(this);
    allocator_->Release();
}

STDMETHODIMP CGuardSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGuardSample::AddRef()
{
    return ++refs_;
}

STDMETHODIMP_(ULONG) CGuardSample::Release()
{
    // The count is kept in n because refs_ is gone after the delete.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
}

STDMETHODIMP CGuardSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = data_;
    return S_OK;
}

// With a start of 100 and no stop set, the caller gets 100 and 101 with VFW_S_NO_STOP_TIME, still
// a success code.
STDMETHODIMP CGuardSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!start || !stop) return E_POINTER;
    if (!timed_) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    *stop = stopTimed_ ? stop_ : start_ + 1;
    return stopTimed_ ? S_OK : VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CGuardSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    // A null start clears both times, even when stop is given.
    timed_ = start != nullptr;
    stopTimed_ = timed_ && stop != nullptr;
    if (start) start_ = *start;
    if (stopTimed_) stop_ = *stop;
    return S_OK;
}

STDMETHODIMP CGuardSample::SetSyncPoint(BOOL sync)
{
    sync_ = sync != FALSE;
    return S_OK;
}

STDMETHODIMP CGuardSample::SetPreroll(BOOL preroll)
{
    preroll_ = preroll != FALSE;
    return S_OK;
}

STDMETHODIMP CGuardSample::SetActualDataLength(long length)
{
    // With size_ 100, lengths 0 to 100 pass; -1 or 101 is refused and actual_ keeps its earlier
    // value.
    if (length < 0 || length > size_) {
        if (allocator_) allocator_->NoteOverlong();
        return VFW_E_BUFFER_OVERFLOW;
    }
    actual_ = length;
    return S_OK;
}

STDMETHODIMP CGuardSample::GetMediaType(AM_MEDIA_TYPE** type)
{
    if (!type) return E_POINTER;
    *type = carries_ ? CreateMediaType(&type_) : nullptr;
    if (carries_ && !*type) return E_OUTOFMEMORY;
    return carries_ ? S_OK : S_FALSE;
}

STDMETHODIMP CGuardSample::SetMediaType(AM_MEDIA_TYPE*)
{
    return S_OK;
}

STDMETHODIMP CGuardSample::SetDiscontinuity(BOOL discontinuity)
{
    discontinuity_ = discontinuity != FALSE;
    return S_OK;
}

STDMETHODIMP CGuardSample::GetMediaTime(LONGLONG*, LONGLONG*)
{
    return VFW_E_MEDIA_TIME_NOT_SET;
}

STDMETHODIMP CGuardSample::SetMediaTime(LONGLONG*, LONGLONG*)
{
    return S_OK;
}
