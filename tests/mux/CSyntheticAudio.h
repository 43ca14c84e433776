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
        m_Next = 0;
        m_Sent = 0;
        return S_OK;
    }  // every run from the start

    const WAVEFORMATEX& Format() const { return *reinterpret_cast<const WAVEFORMATEX*>(m_Format.data()); }
    std::atomic<int> m_Sent{0};

private:
    DWORD BufferBytes() const { return Format().nBlockAlign * m_Blocks; }

    std::vector<BYTE> m_Format;
    const DWORD m_Blocks;
    const int m_Buffers;
    int m_Next = 0;  // streaming thread only
};
