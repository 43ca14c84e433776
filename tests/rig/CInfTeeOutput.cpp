/*
 * An output that takes its media type from the tee's input and copies each sample into a buffer of
 * its own allocator before delivering it. The input has to be connected first, as both the type
 * and the upstream buffer sizes come from it. A completed connection is reported to the tee, which
 * then makes sure that a free output exists.
 */
#include "CInfTeeOutput.h"
#include "CInfTee.h"
#include "CTeeInput.h"

#include <algorithm>
#include <cstring>

CInfTeeOutput::CInfTeeOutput(CInfTee* tee, HRESULT* phr, LPCWSTR name)
    : CBaseOutputPin("Infinite Pin Tee output", tee, phr, name), m_pTee(tee)
{}

HRESULT CInfTeeOutput::CheckMediaType(const CMediaType* mt)
{
    CTeeInput* in = m_pTee->Input();
    if (!in->IsConnected()) return VFW_E_NOT_CONNECTED;
    return mt && *mt == in->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CInfTeeOutput::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    CTeeInput* in = m_pTee->Input();
    if (position > 0 || !in->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(in->CurrentMediaType());
}

HRESULT CInfTeeOutput::CompleteConnect(IPin* receivePin)
{
    // The base class goes first, so a connection that fails there does not add an output to the
    // tee.
    RETURN_IF_FAILED(CBaseOutputPin::CompleteConnect(receivePin));
    m_pTee->OutputConnected();
    return S_OK;
}

HRESULT CInfTeeOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    // As many and as large buffers as the input's allocator has.
    ALLOCATOR_PROPERTIES upstream{};
    IMemAllocator* inAlloc = m_pTee->Input()->Allocator();
    if (inAlloc) inAlloc->GetProperties(&upstream);
    // The largest request wins: a peer asking for 1 buffer with 8 upstream gets 8. Without an
    // input allocator upstream stays zero and the minimum of 4 holds.
    props->cBuffers = std::max({props->cBuffers, upstream.cBuffers, 4L});
    props->cbBuffer =
        std::max({props->cbBuffer, upstream.cbBuffer, 65536L, static_cast<LONG>(m_mt.GetSampleSize())});
    if (props->cbAlign <= 0) props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    // An allocator may grant less than it was asked for; too small a buffer fails the connection
    // here rather than each copy later.
    return actual.cbBuffer >= props->cbBuffer ? S_OK : E_FAIL;
}

HRESULT CInfTeeOutput::DeliverCopy(IMediaSample* sample)
{
    ComPtr<IMediaSample> out;
    RETURN_IF_FAILED(GetDeliveryBuffer(out.Put()));
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&src));
    RETURN_IF_FAILED(out->GetPointer(&dst));
    LONG length = sample->GetActualDataLength();
    if (length < 0 || length > out->GetSize()) return VFW_E_BUFFER_OVERFLOW;
    std::memcpy(dst, src, static_cast<size_t>(length));
    out->SetActualDataLength(length);

    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    // GetTime has two success codes, and with VFW_S_NO_STOP_TIME only the start may be passed on.
    if (hr == S_OK)
        out->SetTime(&start, &stop);
    else if (hr == VFW_S_NO_STOP_TIME)
        out->SetTime(&start, nullptr);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (sample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) out->SetMediaTime(&mediaStart, &mediaStop);
    out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    out->SetPreroll(sample->IsPreroll() == S_OK);
    return Deliver(out.Get());
}
