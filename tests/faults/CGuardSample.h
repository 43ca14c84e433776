// A media sample over a buffer placed at the end of a GuardBuffer. Samples of a
// CGuardAllocator tell it when their last reference goes; the ones the test
// pushes itself have no allocator.
#pragma once
#include "Streaming.h"

#include <atomic>

class CGuardAllocator;
class GuardBuffer;

class CGuardSample final : public IMediaSample {
public:
    // data/size: the placed buffer of buffer. allocator may be null.
    CGuardSample(GuardBuffer* buffer, BYTE* data, long size, CGuardAllocator* allocator);

    GuardBuffer* Buffer() const { return buffer_; }
    // The sample carries a change of type (GetMediaType hands out a copy).
    void CarryType(const CMediaType& type)
    {
        type_ = type;
        carries_ = true;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(long) GetSize() override { return size_; }
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    STDMETHODIMP IsSyncPoint() override { return sync_ ? S_OK : S_FALSE; }
    STDMETHODIMP SetSyncPoint(BOOL sync) override;
    STDMETHODIMP IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL preroll) override;
    STDMETHODIMP_(long) GetActualDataLength() override { return actual_; }
    STDMETHODIMP SetActualDataLength(long length) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

private:
    ~CGuardSample();

    std::atomic<ULONG> refs_{1};
    GuardBuffer* buffer_;
    BYTE* data_;
    long size_;
    long actual_ = 0;
    CGuardAllocator* allocator_;  // holds a reference
    bool timed_ = false, stopTimed_ = false;
    REFERENCE_TIME start_ = 0, stop_ = 0;
    bool sync_ = false, preroll_ = false, discontinuity_ = false;
    CMediaType type_;
    bool carries_ = false;
};
