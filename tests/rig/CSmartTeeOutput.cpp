#include "CSmartTeeOutput.h"
#include "CTestRigConfig.h"
#include "CSmartTee.h"
#include "CTeeInput.h"

#include <algorithm>
#include <cstring>

CSmartTeeOutput::CSmartTeeOutput(CSmartTee* tee, HRESULT* phr, LPCWSTR name, bool preview)
    : CBaseOutputPin("Smart Tee output", tee, phr, name),
      PinCategory(preview ? PIN_CATEGORY_PREVIEW : PIN_CATEGORY_CAPTURE),
      tee_(tee),
      preview_(preview)
{}

CSmartTeeOutput::~CSmartTeeOutput()
{
    if (thread_.joinable()) Inactive();
}

STDMETHODIMP CSmartTeeOutput::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSmartTeeOutput::CheckMediaType(const CMediaType* mt)
{
    CTeeInput* in = tee_->Input();
    if (!in->IsConnected()) return VFW_E_NOT_CONNECTED;
    // The rig's fault: a capture output that no downstream filter can take.
    if (!preview_ && CTestRigConfig::LiveFlag(L"TeeRefusesCapture")) return VFW_E_TYPE_NOT_ACCEPTED;
    return mt && *mt == in->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSmartTeeOutput::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    CTeeInput* in = tee_->Input();
    if (position > 0 || !in->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(in->CurrentMediaType());
}

HRESULT CSmartTeeOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    // The capture output passes the upstream buffers on; its own allocator is
    // the peer's business. The preview copies into two buffers of frame size.
    ALLOCATOR_PROPERTIES upstream{};
    if (IMemAllocator* inAlloc = tee_->Input()->Allocator()) inAlloc->GetProperties(&upstream);
    props->cBuffers = std::max({props->cBuffers, preview_ ? 2L : 1L});
    props->cbBuffer =
        std::max({props->cbBuffer, upstream.cbBuffer, static_cast<LONG>(m_mt.GetSampleSize()), 1L});
    if (props->cbAlign <= 0) props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    return actual.cbBuffer >= props->cbBuffer ? S_OK : E_FAIL;
}

HRESULT CSmartTeeOutput::Active()
{
    RETURN_IF_FAILED(CBaseOutputPin::Active());
    if (!preview_ || !IsConnected()) return S_OK;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        stopping_ = false;
        busy_ = false;
    }
    thread_ = std::thread([this] { PreviewLoop(); });
    return S_OK;
}

HRESULT CSmartTeeOutput::Inactive()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            stopping_ = true;
            pending_.Release();
        }
        queued_.notify_all();
        thread_.join();
    }
    return CBaseOutputPin::Inactive();
}

HRESULT CSmartTeeOutput::Pass(IMediaSample* sample)
{
    if (!IsConnected()) return S_OK;
    return preview_ ? QueuePreview(sample) : Deliver(sample);
}

HRESULT CSmartTeeOutput::QueuePreview(IMediaSample* sample)
{
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (stopping_ || busy_ || pending_) return S_OK;  // still busy: this frame is not shown
    }
    ComPtr<IMediaSample> copy;
    if (GetDeliveryBuffer(copy.Put(), nullptr, nullptr, AM_GBF_NOWAIT) != S_OK || !copy) return S_OK;
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&src));
    RETURN_IF_FAILED(copy->GetPointer(&dst));
    const LONG length = sample->GetActualDataLength();
    if (length < 0 || length > copy->GetSize()) return VFW_E_BUFFER_OVERFLOW;
    std::memcpy(dst, src, static_cast<size_t>(length));
    copy->SetActualDataLength(length);
    // No time stamps: the preview shows each frame as soon as it comes.
    copy->SetTime(nullptr, nullptr);
    copy->SetMediaTime(nullptr, nullptr);
    copy->SetSyncPoint(TRUE);
    copy->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (stopping_) return S_OK;
        pending_ = copy;
    }
    queued_.notify_one();
    return S_OK;
}

void CSmartTeeOutput::PreviewLoop()
{
    for (;;) {
        ComPtr<IMediaSample> sample;
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            queued_.wait(lock, [this] { return stopping_ || pending_; });
            if (stopping_) return;
            sample = pending_;
            pending_.Release();
            busy_ = true;
        }
        (void)Deliver(sample.Get());
        std::lock_guard<std::mutex> lock(queueLock_);
        busy_ = false;
    }
}
