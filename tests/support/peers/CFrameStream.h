// An output pin with its own streaming thread (CSourceStream) that sends the
// frames it was given, in order, then end of stream; or makes its own: 0x80
// throughout with the frame number in the first byte, timed from 0 at the type's
// frame time, the first marked as a discontinuity, endless unless a frame limit
// is set. Each run starts again from the first frame.
#pragma once
#include "PeerMedia.h"

#include <atomic>

namespace peers {

class CFrameStream : public CSourceStream {
public:
    // Makes its own frames.
    CFrameStream(HRESULT* phr, CSource* filter, LPCWSTR name, const CMediaType& type);
    // Sends frames (none: end of stream at once).
    CFrameStream(HRESULT* phr, CSource* filter, LPCWSTR name, const CMediaType& type,
                 std::vector<PushedFrame> frames);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    // At least three buffers, each big enough for the type's frame and every given frame.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStart() override;
    HRESULT OnThreadStop() override;

    // Set while stopped. Made frames before end of stream; 0: endless.
    void SetFrameLimit(int frames) { m_FrameLimit = frames; }
    // Set while stopped. The wait before each frame (1 ms unless set).
    void SetPacing(DWORD ms) { m_PacingMs = ms; }

    // Streaming threads of frame streams alive now (OnThreadStart .. OnThreadStop).
    static int LiveThreads() { return m_LiveThreads; }

private:
    CFrameStream(HRESULT* phr, CSource* filter, LPCWSTR name, const CMediaType& type,
                 std::vector<PushedFrame> frames, bool makesFrames);
    HRESULT FillGiven(IMediaSample* sample, const PushedFrame& frame);
    HRESULT FillMade(IMediaSample* sample);

    const CMediaType m_Type;
    const std::vector<PushedFrame> m_Frames;
    const bool m_bMakesFrames;
    int m_FrameLimit = 0;
    DWORD m_PacingMs = 1;
    size_t m_Next = 0;  // streaming thread only; starts again at each run
    static std::atomic<int> m_LiveThreads;
};

}  // namespace peers
