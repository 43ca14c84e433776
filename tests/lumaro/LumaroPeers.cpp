/*
 * Feeds hand-made samples into a filter under test and records what comes out at its other end.
 * Push copies the bytes into a buffer of the connection's allocator and delivers it; the call
 * passes through the filter and ends in the record pin's Receive, which appends a copy to the
 * sink's list. Pins must be connected and the filters paused or running before the first Push. If
 * the sink's padding is set before connecting, its pin offers that allocator in place of the
 * default one.
 */
#include "LumaroPeers.h"

#include <algorithm>

#include <cstring>

namespace {
const CLSID CLSID_PushSource = {0x5d0e8a31, 0x7c2b, 0x4f1e, {0x8a, 0x3d, 0x41, 0x9b, 0x26, 0x70, 0xc4, 0x01}};
const CLSID CLSID_RecordSink = {0x5d0e8a31, 0x7c2b, 0x4f1e, {0x8a, 0x3d, 0x41, 0x9b, 0x26, 0x70, 0xc4, 0x02}};
}  // namespace

CMediaType VideoType(const GUID& subtype, DWORD fourcc, LONG width, LONG height)
{
    CMediaType mt;
    mt.SetVideoInfo(subtype, width, height, 16, fourcc, 333667);
    return mt;
}

CPushPin::CPushPin(CPushSource* source, HRESULT* phr)
    : CBaseOutputPin("Push pin", source, phr, L"Out"), source_(source) {}

HRESULT CPushPin::CheckMediaType(const CMediaType* mt)
{
    // Only an exact match passes, so the filter always receives the type that the test chose.
    return *mt == source_->type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPushPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(source_->type);
}

HRESULT CPushPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    // With a single buffer, the next Push can get one only after the previous sample has been
    // released everywhere.
    props->cBuffers = 1;
    props->cbBuffer = source_->bufferSize;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant something other than was asked for: larger buffers are fine, smaller
    // ones fail the connection.
    return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

CPushSource::CPushSource(const CMediaType& t, long size)
    : CBaseFilter("Push source", nullptr, CLSID_PushSource), type(t), bufferSize(size)
{
    HRESULT hr = S_OK;
    pin_ = new CPushPin(this, &hr);
}

CPushSource::~CPushSource() { delete pin_; }

HRESULT CPushSource::Push(const std::vector<uint8_t>& data)
{
    IMediaSample* sample = nullptr;
    HRESULT hr = pin_->GetDeliveryBuffer(&sample);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    if (static_cast<long>(data.size()) > sample->GetSize()) {
        // The sample goes back on this path too; otherwise the only buffer would stay taken and
        // the next Push would wait for it.
        sample->Release();
        return E_INVALIDARG;
    }
    std::memcpy(p, data.data(), data.size());
    sample->SetActualDataLength(static_cast<long>(data.size()));
    // The input is marked as no sync point, so a sync flag seen at the sink was set by the filter.
    sample->SetSyncPoint(FALSE);
    hr = pin_->Deliver(sample);
    sample->Release();
    return hr;
}

CRecordPin::CRecordPin(CRecordSink* sink, HRESULT* phr)
    : CBaseInputPin("Record pin", sink, phr, L"In"), sink_(sink) {}

STDMETHODIMP CRecordPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE, returned while flushing, is a success code but still means the sample is not to be
    // taken.
    if (hr != S_OK) return hr;
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    Received r;
    // The whole buffer is kept, beyond the actual length too, so tests can compare both.
    r.bytes.assign(p, p + sample->GetSize());
    r.length = sample->GetActualDataLength();
    r.sync = sample->IsSyncPoint() == S_OK;
    sink_->samples.push_back(std::move(r));
    return S_OK;
}

STDMETHODIMP CRecordPin::GetAllocator(IMemAllocator** allocator)
{
    if (!sink_->padding) return CBaseInputPin::GetAllocator(allocator);
    if (!allocator) return E_POINTER;
    return sink_->padding.CopyTo(allocator);
}

CPaddingAllocator::CPaddingAllocator(const CMediaType& padded) : padded_(padded)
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
    // The larger size wins: 720 x 4 pixels at 2 bytes ask for 5760, a 768-wide padded frame raises
    // it to 6144. The caller's request is left unchanged.
    wanted.cbBuffer = std::max<long>(wanted.cbBuffer, static_cast<long>(padded_.GetSampleSize()));
    return inner_->SetProperties(&wanted, actual);
}

STDMETHODIMP CPaddingAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    HRESULT hr = inner_->GetBuffer(sample, start, stop, flags);
    // A failed call leaves the flag unset, so the type goes on the first buffer really handed out.
    if (SUCCEEDED(hr) && !attached_) {
        attached_ = true;
        (void)(*sample)->SetMediaType(&padded_);
    }
    return hr;
}

CRecordSink::CRecordSink() : CBaseFilter("Record sink", nullptr, CLSID_RecordSink)
{
    HRESULT hr = S_OK;
    pin_ = new CRecordPin(this, &hr);
}

CRecordSink::~CRecordSink() { delete pin_; }
