// The upstream peer: a filter with one output pin of a fixed type that hands the
// filter under test samples of any length, each ending at a guard page and
// read-only, from the test's own thread (Push runs the filter's Receive to its end).
#pragma once
#include "GuardBuffer.h"
#include "Streaming.h"

class CGuardSource;

class CGuardSourcePin : public CBaseOutputPin {
public:
    CGuardSourcePin(CGuardSource* filter, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

private:
    CGuardSource* source_;
};

class CGuardSource : public CBaseFilter {
public:
    // Samples up to maxLength bytes of type.
    CGuardSource(const CMediaType& type, size_t maxLength);
    ~CGuardSource() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
    IPin* Pin() const { return pin_; }
    const CMediaType& Type() const { return type_; }

    // One sample of length bytes with times [start, stop), through the pin's
    // connection; the result of the peer's Receive.
    // carried: a type the sample carries (an upstream change of format), or null.
    HRESULT Push(long length, REFERENCE_TIME start, REFERENCE_TIME stop, const CMediaType* carried = nullptr);

private:
    CMediaType type_;
    GuardBuffer picture_;
    CGuardSourcePin* pin_;
};
