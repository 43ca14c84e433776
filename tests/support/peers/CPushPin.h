// The output pin of CPushSource: offers exactly one type and asks for one buffer
// of a fixed size.
#pragma once
#include "Streaming.h"

namespace peers {

class CPushPin : public CBaseOutputPin {
public:
    CPushPin(CBaseFilter* filter, const CMediaType& type, long bufferSize, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

    const CMediaType& Type() const { return type_; }

private:
    const CMediaType type_;
    const long bufferSize_;
};

}  // namespace peers
