// Output pin "AVI Out" of the stand-in AVI Mux: MEDIATYPE_Stream / MEDIASUBTYPE_Avi
// for a file writer that takes positioned samples (a sample's start time is its
// byte offset in the file). Contiguous writes are gathered into one buffer, so a
// chunk header and its data reach the writer in one sample where they fit.
//
// The gathering buffer is guarded by the mux's file lock: every WriteAt and Flush
// runs under it (on streaming threads, or on the graph's thread at Pause and Stop).
#pragma once
#include "ByteSink.h"
#include "Streaming.h"
#include "common/ComPtr.h"

class CAviMux;

class CAviMuxOutput : public CBaseOutputPin, public ByteSink {
public:
    static constexpr long BufferSize = 1 << 20;
    static constexpr long BufferCount = 4;

    CAviMuxOutput(CAviMux* mux, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Inactive() override;

    bool WriteAt(uint64_t offset, const void* data, size_t size) override;
    bool Flush() override;
    // Drops a gathered buffer that was not delivered (after a failure, at Stop).
    void Discard();

private:
    ComPtr<IMediaSample> m_pGather;  // guarded by the mux's file lock
    uint64_t m_GatherOffset = 0;
    long m_GatherLength = 0;
    long m_GatherCapacity = 0;
};
