#include "CAviMuxOutput.h"
#include "CAviMux.h"

#include <algorithm>
#include <cstring>

CAviMuxOutput::CAviMuxOutput(CAviMux* mux, HRESULT* phr)
    : CBaseOutputPin("AVI Mux output", mux, phr, L"AVI Out")
{}

HRESULT CAviMuxOutput::CheckMediaType(const CMediaType* mt)
{
    if (!mt || mt->majortype != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
    return mt->subtype == MEDIASUBTYPE_Avi || mt->subtype == GUID_NULL ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviMuxOutput::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&MEDIASUBTYPE_Avi);
    return S_OK;
}

HRESULT CAviMuxOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    ALLOCATOR_PROPERTIES want = *props;
    want.cBuffers = std::max(want.cBuffers, BufferCount);
    want.cbBuffer = std::max(want.cbBuffer, BufferSize);
    want.cbAlign = std::max(want.cbAlign, 1L);
    ALLOCATOR_PROPERTIES got = {};
    RETURN_IF_FAILED(allocator->SetProperties(&want, &got));
    return got.cbBuffer > 0 && got.cBuffers > 0 ? S_OK : E_FAIL;
}

HRESULT CAviMuxOutput::Inactive()
{
    Discard();
    return CBaseOutputPin::Inactive();
}

void CAviMuxOutput::Discard()
{
    gather_ = nullptr;
    gatherLength_ = 0;
}

bool CAviMuxOutput::WriteAt(uint64_t offset, const void* data, size_t size)
{
    const BYTE* from = static_cast<const BYTE*>(data);
    while (size > 0) {
        if (gather_ && offset != gatherOffset_ + gatherLength_ && !Flush()) return false;
        if (gather_ && gatherLength_ == gatherCapacity_ && !Flush()) return false;
        if (!gather_) {
            if (FAILED(GetDeliveryBuffer(gather_.Put()))) return false;
            gatherOffset_ = offset;
            gatherLength_ = 0;
            gatherCapacity_ = gather_->GetSize();
        }
        BYTE* buffer = nullptr;
        if (FAILED(gather_->GetPointer(&buffer))) return false;
        size_t n = std::min(size, size_t(gatherCapacity_ - gatherLength_));
        memcpy(buffer + gatherLength_, from, n);
        gatherLength_ += long(n);
        from += n;
        offset += n;
        size -= n;
    }
    return true;
}

bool CAviMuxOutput::Flush()
{
    if (!gather_) return true;
    ComPtr<IMediaSample> sample = std::move(gather_);
    REFERENCE_TIME start = REFERENCE_TIME(gatherOffset_), stop = start + gatherLength_;
    HRESULT hr = sample->SetActualDataLength(gatherLength_);
    if (SUCCEEDED(hr)) hr = sample->SetTime(&start, &stop);
    if (SUCCEEDED(hr)) hr = Deliver(sample.Get());
    gatherLength_ = 0;
    return hr == S_OK;
}
