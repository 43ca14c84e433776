// The downstream peer: accepts UYVY video (of one width, when asked for a wider
// row than the source's), offers its CGuardAllocator to the filter under test
// and records the length and size of every sample delivered.
#pragma once
#include "CGuardAllocator.h"
#include "Streaming.h"

#include <vector>

struct Delivered {
    long length = 0;
    long size = 0;
    bool fromGuard = false;  // one of the sink's allocator's buffers
};

class CGuardSink;

class CGuardSinkPin : public CBaseInputPin {
public:
    CGuardSinkPin(CGuardSink* filter, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;

private:
    CGuardSink* sink_;
};

class CGuardSink : public CBaseFilter {
public:
    // width > 0: only UYVY frames of that width and height are accepted and proposed.
    CGuardSink(LONG width, LONG height);
    ~CGuardSink() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
    IPin* Pin() const { return pin_; }
    CGuardAllocator* Allocator() const { return allocator_; }

    // What arrived since the last call.
    std::vector<Delivered> Take();

private:
    friend class CGuardSinkPin;
    CGuardSinkPin* pin_;
    CGuardAllocator* allocator_;  // holds a reference
    LONG width_, height_;
    CritSec lock_;
    std::vector<Delivered> delivered_;  // guarded by lock_
};
