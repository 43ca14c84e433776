// An allocator whose buffers end at a guard page, for the sink to offer: it grants
// whatever the filter asks for in SetProperties, but each GetBuffer hands out a
// buffer of the size the test chose last (SetNextSize), so a filter meets buffers
// smaller than agreed. Counts writes in front of a buffer and data lengths set
// past its end.
#pragma once
#include "Streaming.h"

#include <atomic>
#include <memory>
#include <vector>

class CGuardSample;
class GuardBuffer;

class CGuardAllocator final : public IMemAllocator {
public:
    CGuardAllocator();

    // The size of the next buffers (0 and up); -1: the size agreed in SetProperties.
    void SetNextSize(long size) { nextSize_ = size; }
    long AgreedSize() const { return props_.cbBuffer; }
    // address lies in one of the buffers it made (handed out or back).
    bool Made(const BYTE* address);
    int Outstanding();
    int FrontWrites() const { return frontWrites_; }
    int OverlongLengths() const { return overlong_; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

private:
    friend class CGuardSample;
    ~CGuardAllocator();
    // The last reference of one of its samples went.
    void Returned(CGuardSample* sample);
    void NoteOverlong() { ++overlong_; }

    std::atomic<ULONG> refs_{0};
    CritSec lock_;
    ALLOCATOR_PROPERTIES props_{};
    bool committed_ = false;
    std::atomic<long> nextSize_{-1};
    std::vector<std::unique_ptr<GuardBuffer>> free_;  // guarded by lock_
    std::vector<CGuardSample*> out_;                  // guarded by lock_
    std::atomic<int> frontWrites_{0}, overlong_{0};
};
