/*
 * Ends the graph with a filter that keeps no picture data, just a record for each sample its pin
 * accepts. While connecting, the pin checks or proposes a type and hands out the sink's allocator.
 * While running, Receive appends records under lock_ and Take empties the list.
 */
#include "CGuardSink.h"

#include "common/HResult.h"
#include "common/VideoFormat.h"

namespace {
const CLSID CLSID_GuardSink = {0x3e0c5a61, 0x8f2b, 0x4d17, {0xb4, 0x0e, 0x71, 0x5c, 0x29, 0x9a, 0x60, 0x02}};
}

CGuardSinkPin::CGuardSinkPin(CGuardSink* filter, HRESULT* phr)
    : CBaseInputPin("Guard sink pin", filter, phr, L"In"), sink_(filter)
{}

HRESULT CGuardSinkPin::CheckMediaType(const CMediaType* mt)
{
    const VIDEOINFOHEADER* vih = mt->VideoInfo();
    if (mt->majortype != MEDIATYPE_Video || mt->subtype != MEDIASUBTYPE_UYVY || !vih)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A width_ of 0 or less lets UYVY frames of any width through.
    if (sink_->width_ > 0 && vih->bmiHeader.biWidth != sink_->width_) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CGuardSinkPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    // Without a set width nothing is proposed, so the type has to come from the other side.
    if (position > 0 || sink_->width_ <= 0) return VFW_S_NO_MORE_ITEMS;
    return mt->SetVideoInfo(MEDIASUBTYPE_UYVY, sink_->width_, sink_->height_, 16, video::FourccUyvy, 0);
}

STDMETHODIMP CGuardSinkPin::GetAllocator(IMemAllocator** allocator)
{
    RETURN_HR_IF(E_POINTER, !allocator);
    *allocator = sink_->allocator_;
    // The caller gets its own reference to release; the sink's stays.
    sink_->allocator_->AddRef();
    return S_OK;
}

STDMETHODIMP CGuardSinkPin::Receive(IMediaSample* sample)
{
    // The base class checks the pin's state first; a sample it turns down, as during a flush,
    // leaves no record.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    Delivered d;
    d.length = sample->GetActualDataLength();
    d.size = sample->GetSize();
    d.fromGuard = sink_->allocator_->Owns(sample);
    AutoLock lock(sink_->lock_);
    sink_->delivered_.push_back(d);
    return S_OK;
}

CGuardSink::CGuardSink(LONG width, LONG height)
    : CBaseFilter("Guard sink", nullptr, CLSID_GuardSink),
      allocator_(new CGuardAllocator()),
      width_(width),
      height_(height)
{
    // The allocator's count starts at 0, so this makes it 1.
    allocator_->AddRef();
    HRESULT hr = S_OK;
    pin_ = new CGuardSinkPin(this, &hr);
}

CGuardSink::~CGuardSink()
{
    delete pin_;
    allocator_->Release();
}

std::vector<Delivered> CGuardSink::Take()
{
    AutoLock lock(lock_);
    std::vector<Delivered> taken;
    taken.swap(delivered_);
    return taken;
}
