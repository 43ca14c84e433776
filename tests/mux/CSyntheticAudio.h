// Audio pin of the synthetic source: 16-bit PCM (or a given WAVEFORMATEX with its
// block size) in buffers of blocksPerBuffer blocks, as fast as downstream takes them.
#pragma once
#include "Streaming.h"
#include "common/HResult.h"
#include <atomic>
#include <vector>

struct AudioShape {
    std::vector<BYTE> format;  // a WAVEFORMATEX (+ extra); empty: 48 kHz 16-bit stereo PCM
    DWORD blocksPerBuffer = 1600;
};

class CSyntheticAudio : public CSourceStream {
public:
    CSyntheticAudio(HRESULT* phr, CSource* filter, const AudioShape& shape, int buffers);
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStart() override
    {
        next_ = 0;
        sent = 0;
        return S_OK;
    }  // every run from the start

    const WAVEFORMATEX& Format() const { return *reinterpret_cast<const WAVEFORMATEX*>(format_.data()); }
    std::atomic<int> sent{0};

private:
    DWORD BufferBytes() const { return Format().nBlockAlign * blocks_; }

    std::vector<BYTE> format_;
    const DWORD blocks_;
    const int buffers_;
    int next_ = 0;  // streaming thread only
};
