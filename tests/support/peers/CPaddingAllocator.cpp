#include "CPaddingAllocator.h"

#include <algorithm>

namespace peers {

CPaddingAllocator::CPaddingAllocator(const CMediaType& padded)
    : padded_(padded), bufferSize_(static_cast<long>(padded.GetSampleSize()))
{
    (void)CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                           inner_.PutVoid());
}

STDMETHODIMP CPaddingAllocator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IMemAllocator) return E_NOINTERFACE;
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CPaddingAllocator::Release()
{
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP CPaddingAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !inner_) return E_POINTER;
    ALLOCATOR_PROPERTIES wanted = *request;
    wanted.cbBuffer = std::max<long>(wanted.cbBuffer, bufferSize_);
    return inner_->SetProperties(&wanted, actual);
}

void CPaddingAllocator::AttachToNext(const CMediaType& mt)
{
    (void)padded_.Set(mt);
    attached_ = false;
}

STDMETHODIMP CPaddingAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    HRESULT hr = inner_->GetBuffer(sample, start, stop, flags);
    if (SUCCEEDED(hr) && !attached_) {
        attached_ = true;
        (void)(*sample)->SetMediaType(&padded_);
    }
    return hr;
}

}  // namespace peers
