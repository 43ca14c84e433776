// An output pin of the Infinite Pin Tee: offers the input's type; connects only
// when the input is connected.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

class CInfTee;

class CInfTeeOutput : public CBaseOutputPin {
public:
    CInfTeeOutput(CInfTee* tee, HRESULT* phr, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

    // On the streaming thread: a copy of sample to the peer.
    HRESULT DeliverCopy(IMediaSample* sample);

private:
    CInfTee* m_pTee;
};
