// An output of the Smart Tee: "Capture" passes the input's samples on as they
// are; "Preview" copies them into its own buffers without time stamps and
// delivers them from its own thread, one at a time, dropping what comes while
// it is busy. Both offer the input's type and carry their pin category.
#pragma once
#include "PinCategory.h"
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class CSmartTee;

class CSmartTeeOutput : public CBaseOutputPin, public PinCategory {
public:
    CSmartTeeOutput(CSmartTee* tee, HRESULT* phr, LPCWSTR name, bool preview);
    ~CSmartTeeOutput() override;

    STDMETHODIMP QueryInterface(REFIID r, void** p) override { return CBasePin::QueryInterface(r, p); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // On the upstream streaming thread.
    HRESULT Pass(IMediaSample* sample);

private:
    HRESULT QueuePreview(IMediaSample* sample);
    void PreviewLoop();

    CSmartTee* m_pTee;
    const bool m_bPreview;
    // The preview thread and the one sample waiting for it, guarded by m_QueueLock.
    std::mutex m_QueueLock;
    std::condition_variable m_Queued;
    ComPtr<IMediaSample> m_pPending;
    bool m_bBusy = false;  // the thread is delivering a sample
    bool m_bStopping = false;
    std::thread m_Thread;  // started in Active, joined in Inactive (graph thread)
};
