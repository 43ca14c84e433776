// Video pin of the synthetic source: UYVY (or any FOURCC with a fixed frame size)
// frames as fast as downstream takes them, stamped [n d, (n+1) d).
#pragma once
#include "Streaming.h"
#include "common/HResult.h"
#include "common/VideoFormat.h"
#include <atomic>

struct VideoShape {
    LONG width = 320;
    LONG height = 240;
    REFERENCE_TIME frameTime = 333667;
    DWORD fourcc = video::FourccUyvy;
    WORD bitCount = video::PackedBitCount;
    DWORD frameBytes = 0;        // 0: width * height * bitCount / 8
    bool everyOtherKey = false;  // sync point on even frames only
    DWORD pacingMs = 0;          // wait before each frame
};

class CSyntheticVideo : public CSourceStream {
public:
    CSyntheticVideo(HRESULT* phr, CSource* filter, const VideoShape& shape, int frames);
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStart() override
    {
        m_Next = 0;
        m_Sent = 0;
        return S_OK;
    }  // every run from the start

    DWORD FrameBytes() const;
    std::atomic<int> m_Sent{0};

private:
    const VideoShape m_Shape;
    const int m_Frames;
    int m_Next = 0;  // streaming thread only
};
