#include "CSmartTee.h"
#include "CTeeInput.h"
#include "CSmartTeeOutput.h"

#include <uuids.h>
#include <new>

CUnknown* CSmartTee::Create(IUnknown* outer, HRESULT* hr)
{
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* f = new (std::nothrow) CSmartTee(hr);
    if (!f) *hr = E_OUTOFMEMORY;
    return f;
}

CSmartTee::CSmartTee(HRESULT* phr)
    : CBaseFilter("Smart Tee", nullptr, CLSID_SmartTee),
      input_(std::make_unique<CTeeInput>("Smart Tee input", this, this, phr)),
      capture_(std::make_unique<CSmartTeeOutput>(this, phr, L"Capture", false)),
      preview_(std::make_unique<CSmartTeeOutput>(this, phr, L"Preview", true))
{}

CSmartTee::~CSmartTee() = default;

CBasePin* CSmartTee::GetPin(int index)
{
    switch (index) {
    case 0:
        return input_.get();
    case 1:
        return capture_.get();
    case 2:
        return preview_.get();
    default:
        return nullptr;
    }
}

HRESULT CSmartTee::DeliverToAll(IMediaSample* sample)
{
    (void)preview_->Pass(sample);
    return capture_->Pass(sample);
}

HRESULT CSmartTee::EndOfStreamAll()
{
    (void)preview_->DeliverEndOfStream();
    return capture_->DeliverEndOfStream();
}

HRESULT CSmartTee::BeginFlushAll()
{
    (void)preview_->DeliverBeginFlush();
    return capture_->DeliverBeginFlush();
}

HRESULT CSmartTee::EndFlushAll()
{
    (void)preview_->DeliverEndFlush();
    return capture_->DeliverEndFlush();
}

HRESULT CSmartTee::NewSegmentAll(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    (void)preview_->DeliverNewSegment(start, stop, rate);
    return capture_->DeliverNewSegment(start, stop, rate);
}
