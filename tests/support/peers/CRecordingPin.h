// The input pin of CRecordingSink: the type rule, the allocator offered and the
// record of each sample come from its sink's setup.
#pragma once
#include "Streaming.h"

namespace peers {

class CRecordingSink;

class CRecordingPin : public CBaseInputPin {
public:
    CRecordingPin(CRecordingSink* sink, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CRecordingSink* m_pSink;
};

}  // namespace peers
