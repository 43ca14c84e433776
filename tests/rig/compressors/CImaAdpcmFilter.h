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
    std::unique_ptr<CImaAdpcmEncoder> encoder_;
    std::vector<int16_t> pending_;  // interleaved PCM not yet in a block
    int rate_ = 0;
    REFERENCE_TIME base_ = 0;  // stream time of the first pending sample's block run
    LONGLONG framesOut_ = 0;   // PCM frames encoded since base_
    bool timed_ = false;
    std::atomic<bool> restart_{true};  // set by a flush: drop what is pending
};
