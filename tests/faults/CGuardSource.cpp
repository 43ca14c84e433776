/*
 * Feeds the connected filter from one GuardBuffer filled once at construction. Each Push wraps the
 * last length bytes of that picture in a new sample and delivers it on the calling thread. The
 * samples share this memory, so none may be used after the source is destroyed.
 */
#include "CGuardSource.h"
#include "CGuardSample.h"

#include "common/HResult.h"

namespace {
const CLSID CLSID_GuardSource = {
    0x3e0c5a61, 0x8f2b, 0x4d17, {0xb4, 0x0e, 0x71, 0x5c, 0x29, 0x9a, 0x60, 0x01}};
}

CGuardSourcePin::CGuardSourcePin(CGuardSource* filter, HRESULT* phr)
    : CBaseOutputPin("Guard source pin", filter, phr, L"Out"), source_(filter)
{}

HRESULT CGuardSourcePin::CheckMediaType(const CMediaType* mt)
{
    // The whole type has to match; a type carried by a sample does not pass through here.
    return *mt == source_->Type() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CGuardSourcePin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(source_->Type());
}

// The connection needs an allocator; Push delivers its own samples instead.
HRESULT CGuardSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    props->cBuffers = 1;
    props->cbBuffer = 4;
    props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(props, &actual);
}

CGuardSource::CGuardSource(const CMediaType& type, size_t maxLength)
    : CBaseFilter("Guard source", nullptr, CLSID_GuardSource), type_(type), picture_(maxLength)
{
    HRESULT hr = S_OK;
    pin_ = new CGuardSourcePin(this, &hr);
    // The fill has to come first, as FillPicture does nothing once the buffer is read-only.
    picture_.FillPicture(1);
    picture_.SetReadOnly(true);
}

CGuardSource::~CGuardSource()
{
    delete pin_;
}

HRESULT CGuardSource::Push(long length, REFERENCE_TIME start, REFERENCE_TIME stop, const CMediaType* carried)
{
    // A negative length turns into a huge size_t and gets null; 0 gives the guard page's address,
    // a valid empty sample.
    BYTE* data = picture_.Place(static_cast<size_t>(length));
    RETURN_HR_IF(E_INVALIDARG, !data);
    auto* sample = new CGuardSample(&picture_, data, length, nullptr);
    Ignore(sample->SetActualDataLength(length));
    Ignore(sample->SetTime(&start, &stop));
    Ignore(sample->SetSyncPoint(TRUE));
    if (carried) sample->CarryType(*carried);
    const HRESULT hr = pin_->Deliver(sample);
    // This drops the creating reference; a peer that kept the sample holds its own.
    sample->Release();
    return hr;
}
