// "Stand-in IMA ADPCM": an audio compressor filter from 16-bit PCM (mono or
// stereo, any rate) to IMA ADPCM blocks. Input samples gather until a whole
// block is there; each output sample carries the whole blocks one input made.
#pragma once
#include "CImaAdpcmEncoder.h"
#include "Streaming.h"
#include <memory>
#include <vector>

class CImaAdpcmFilter : public CTransformFilter {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    CImaAdpcmFilter(IUnknown* outer, HRESULT* hr);

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Receive(IMediaSample* in) override;
    HRESULT StartStreaming() override;
    HRESULT EndFlush() override;

private:
    static constexpr int BlocksPerSample = 8;
    HRESULT DeliverBlocks();

    // Streaming thread only (Receive, under the streaming lock); StartStreaming
    // runs while nothing streams.
    std::unique_ptr<CImaAdpcmEncoder> m_pEncoder;
    std::vector<int16_t> m_Pending;  // interleaved PCM not yet in a block
    int m_Rate = 0;
    REFERENCE_TIME m_Base = 0;  // stream time of the first pending sample's block run
    LONGLONG m_FramesOut = 0;   // PCM frames encoded since m_Base
    bool m_bTimed = false;
    std::atomic<bool> m_bRestart{true};  // set by a flush: drop what is pending
};
