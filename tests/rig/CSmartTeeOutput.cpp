/*
 * One class serves both outputs of the tee, told apart by m_bPreview. The capture pin delivers the
 * upstream sample itself on the caller's thread. The preview pin copies it into a single slot,
 * m_pPending, from which PreviewLoop delivers on a thread that lives from Active to Inactive.
 * m_QueueLock guards the slot together with m_bBusy and m_bStopping.
 */
#include "CSmartTeeOutput.h"
#include "CTestRigConfig.h"
#include "CSmartTee.h"
#include "CTeeInput.h"

#include <algorithm>
#include <cstring>

CSmartTeeOutput::CSmartTeeOutput(CSmartTee* tee, HRESULT* phr, LPCWSTR name, bool preview)
    : CBaseOutputPin("Smart Tee output", tee, phr, name),
      PinCategory(preview ? PIN_CATEGORY_PREVIEW : PIN_CATEGORY_CAPTURE),
      m_pTee(tee),
      m_bPreview(preview)
{}

CSmartTeeOutput::~CSmartTeeOutput()
{
    // Destroying a std::thread that is still joinable ends the process.
    if (m_Thread.joinable()) Inactive();
}

STDMETHODIMP CSmartTeeOutput::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSmartTeeOutput::CheckMediaType(const CMediaType* mt)
{
    CTeeInput* in = m_pTee->Input();
    if (!in->IsConnected()) return VFW_E_NOT_CONNECTED;
    // The rig's fault: a capture output that no downstream filter can take.
    if (!m_bPreview && CTestRigConfig::LiveFlag(L"TeeRefusesCapture")) return VFW_E_TYPE_NOT_ACCEPTED;
    return mt && *mt == in->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSmartTeeOutput::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    CTeeInput* in = m_pTee->Input();
    if (position > 0 || !in->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(in->CurrentMediaType());
}

HRESULT CSmartTeeOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    // The capture output passes the upstream buffers on; its own allocator is
    // the peer's business. The preview copies into two buffers of frame size.
    ALLOCATOR_PROPERTIES upstream{};
    if (IMemAllocator* inAlloc = m_pTee->Input()->Allocator()) inAlloc->GetProperties(&upstream);
    props->cBuffers = std::max({props->cBuffers, m_bPreview ? 2L : 1L});
    // The 1 keeps the size above zero when peer, upstream and media type all give 0.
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
    if (!m_bPreview || !IsConnected()) return S_OK;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // Still true from the last Inactive, which would end the new thread at once.
        m_bStopping = false;
        m_bBusy = false;
    }
    m_Thread = std::thread([this] { PreviewLoop(); });
    return S_OK;
}

HRESULT CSmartTeeOutput::Inactive()
{
    if (m_Thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_QueueLock);
            // Set under the lock, so the loop cannot test its condition, miss the notification and
            // then sleep on.
            m_bStopping = true;
            m_pPending.Release();
        }
        m_Queued.notify_all();
        // Waits for a Deliver in progress. The lock must be free by now, because the loop takes it
        // again to clear m_bBusy.
        m_Thread.join();
    }
    return CBaseOutputPin::Inactive();
}

HRESULT CSmartTeeOutput::Pass(IMediaSample* sample)
{
    // An unconnected output counts as success, so upstream streams on without it.
    if (!IsConnected()) return S_OK;
    return m_bPreview ? QueuePreview(sample) : Deliver(sample);
}

HRESULT CSmartTeeOutput::QueuePreview(IMediaSample* sample)
{
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // If frame 1 is still being delivered when frames 2 and 3 arrive, both are dropped, and
        // frame 4 goes out if the thread is free by then.
        if (m_bStopping || m_bBusy || m_pPending) return S_OK;  // still busy: this frame is not shown
    }
    ComPtr<IMediaSample> copy;
    // Never waits for a buffer, as that would hold up the capture stream; with none free the frame
    // is dropped.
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
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // The copy was made without the lock, so Inactive may have run meanwhile; a sample stored
        // now would stay in the slot after the stop.
        if (m_bStopping) return S_OK;
        m_pPending = copy;
    }
    m_Queued.notify_one();
    return S_OK;
}

void CSmartTeeOutput::PreviewLoop()
{
    for (;;) {
        ComPtr<IMediaSample> sample;
        {
            std::unique_lock<std::mutex> lock(m_QueueLock);
            // The condition also covers a frame queued before the wait began, whose notification
            // found nobody waiting.
            m_Queued.wait(lock, [this] { return m_bStopping || m_pPending; });
            if (m_bStopping) return;
            sample = m_pPending;
            m_pPending.Release();
            // Set under the same lock that empties the slot, so QueuePreview cannot find the pin
            // idle before Deliver has returned.
            m_bBusy = true;
        }
        (void)Deliver(sample.Get());
        // Taken only after Deliver, so QueuePreview can look at the flags and drop frames while a
        // slow renderer holds this thread.
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_bBusy = false;
    }
}
