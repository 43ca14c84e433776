// A renderer's allocator that pads rows, as a video renderer on Windows does: the
// first buffer it hands out carries a wider media type, and the upstream filter
// must write that buffer and every later one in it. A renderer whose surface
// changes later attaches another type with AttachToNext (after the upstream pin
// said yes to it in QueryAccept). Buffers come from a system-memory allocator
// inside.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"

#include <atomic>

namespace peers {

class CPaddingAllocator : public IMemAllocator {
public:
    explicit CPaddingAllocator(const CMediaType& padded);
    virtual ~CPaddingAllocator() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;
    // Buffers big enough for the padded frame.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override { return inner_->GetProperties(props); }
    STDMETHODIMP Commit() override { return inner_->Commit(); }
    STDMETHODIMP Decommit() override { return inner_->Decommit(); }
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override { return inner_->ReleaseBuffer(sample); }

    // The next buffer handed out carries mt (call it between deliveries); the
    // buffers keep the size of the constructor's type.
    void AttachToNext(const CMediaType& mt);

private:
    std::atomic<ULONG> refs_{0};
    ComPtr<IMemAllocator> inner_;
    CMediaType padded_;
    const long bufferSize_;  // the constructor's type: later ones must fit it
    bool attached_ = false;  // GetBuffer is called on the one streaming thread
};

}  // namespace peers
