/*
 * Turns the positioned writes of the AVI writer into media samples whose start time is the byte
 * offset. WriteAt copies into one gathered buffer while the offsets follow on, and calls Flush
 * when they jump or the buffer is full; Flush delivers the buffer downstream. Discard drops it
 * undelivered.
 */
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
    // Starts from the wishes already in props and only raises them to this pin's minimum.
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
    // The held sample is let go before the base pin shuts down, so no allocator buffer stays with
    // this pin.
    Discard();
    return CBaseOutputPin::Inactive();
}

void CAviMuxOutput::Discard()
{
    m_pGather = nullptr;
    m_GatherLength = 0;
}

bool CAviMuxOutput::WriteAt(uint64_t offset, const void* data, size_t size)
{
    const BYTE* from = static_cast<const BYTE*>(data);
    while (size > 0) {
        // A patch of an earlier header field lands here: the gathered data goes out first, which
        // keeps the samples in the order of the writes.
        if (m_pGather && offset != m_GatherOffset + m_GatherLength && !Flush()) return false;
        if (m_pGather && m_GatherLength == m_GatherCapacity && !Flush()) return false;
        if (!m_pGather) {
            if (FAILED(GetDeliveryBuffer(m_pGather.Put()))) return false;
            m_GatherOffset = offset;
            m_GatherLength = 0;
            m_GatherCapacity = m_pGather->GetSize();
        }
        BYTE* buffer = nullptr;
        if (FAILED(m_pGather->GetPointer(&buffer))) return false;
        // Data larger than the free space is split; the next round flushes the full buffer and
        // goes on at the advanced offset.
        size_t n = std::min(size, size_t(m_GatherCapacity - m_GatherLength));
        memcpy(buffer + m_GatherLength, from, n);
        m_GatherLength += long(n);
        from += n;
        offset += n;
        size -= n;
    }
    return true;
}

bool CAviMuxOutput::Flush()
{
    if (!m_pGather) return true;
    // Moving the sample out empties m_pGather even when delivery fails, so a failed buffer is not
    // sent twice.
    ComPtr<IMediaSample> sample = std::move(m_pGather);
    REFERENCE_TIME start = REFERENCE_TIME(m_GatherOffset), stop = start + m_GatherLength;
    HRESULT hr = sample->SetActualDataLength(m_GatherLength);
    if (SUCCEEDED(hr)) hr = sample->SetTime(&start, &stop);
    if (SUCCEEDED(hr)) hr = Deliver(sample.Get());
    m_GatherLength = 0;
    // Success codes other than S_OK count as failure too, since the bytes may not have been taken.
    return hr == S_OK;
}
