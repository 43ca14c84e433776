#include "CGuardAllocator.h"
#include "CGuardSample.h"
#include "GuardBuffer.h"

#include "common/HResult.h"

#include <algorithm>

CGuardAllocator::CGuardAllocator() = default;

CGuardAllocator::~CGuardAllocator() = default;

STDMETHODIMP CGuardAllocator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGuardAllocator::Release()
{
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
}

STDMETHODIMP CGuardAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    RETURN_HR_IF(E_POINTER, !request || !actual);
    AutoLock lock(lock_);
    RETURN_HR_IF(VFW_E_ALREADY_COMMITTED, committed_);
    RETURN_HR_IF(E_INVALIDARG, request->cbBuffer < 0 || request->cBuffers < 0);
    props_ = *request;
    props_.cBuffers = std::max<long>(props_.cBuffers, 1);
    props_.cbAlign = std::max<long>(props_.cbAlign, 1);
    props_.cbPrefix = 0;
    *actual = props_;
    return S_OK;
}

STDMETHODIMP CGuardAllocator::GetProperties(ALLOCATOR_PROPERTIES* props)
{
    RETURN_HR_IF(E_POINTER, !props);
    AutoLock lock(lock_);
    *props = props_;
    return S_OK;
}

STDMETHODIMP CGuardAllocator::Commit()
{
    AutoLock lock(lock_);
    committed_ = true;
    return S_OK;
}

STDMETHODIMP CGuardAllocator::Decommit()
{
    AutoLock lock(lock_);
    committed_ = false;
    return S_OK;
}

STDMETHODIMP CGuardAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD)
{
    RETURN_HR_IF(E_POINTER, !sample);
    *sample = nullptr;
    AutoLock lock(lock_);
    RETURN_HR_IF(VFW_E_NOT_COMMITTED, !committed_);
    const long size = nextSize_ >= 0 ? nextSize_.load() : props_.cbBuffer;
    std::unique_ptr<GuardBuffer> buffer;
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if ((*it)->Capacity() >= static_cast<size_t>(size)) {
            buffer = std::move(*it);
            free_.erase(it);
            break;
        }
    }
    if (!buffer) buffer = std::make_unique<GuardBuffer>(std::max<long>(size, props_.cbBuffer));
    BYTE* data = buffer->Place(static_cast<size_t>(size));
    RETURN_HR_IF(E_OUTOFMEMORY, !data);
    auto* s = new CGuardSample(buffer.release(), data, size, this);
    out_.push_back(s);
    *sample = s;
    return S_OK;
}

STDMETHODIMP CGuardAllocator::ReleaseBuffer(IMediaSample*)
{
    return S_OK;
}

void CGuardAllocator::Returned(CGuardSample* sample)
{
    if (!sample->Buffer()->FrontIntact()) ++frontWrites_;
    AutoLock lock(lock_);
    out_.erase(std::remove(out_.begin(), out_.end(), sample), out_.end());
    free_.emplace_back(sample->Buffer());
}

bool CGuardAllocator::Made(const BYTE* address)
{
    AutoLock lock(lock_);
    return std::any_of(free_.begin(), free_.end(), [&](const auto& b) { return b->Holds(address); }) ||
           std::any_of(out_.begin(), out_.end(),
                       [&](CGuardSample* s) { return s->Buffer()->Holds(address); });
}

int CGuardAllocator::Outstanding()
{
    AutoLock lock(lock_);
    return static_cast<int>(out_.size());
}
