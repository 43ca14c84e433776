// CProcessingFilter: what the three processing filters share. Packed 4:2:2 video
// in (UYVY, or HDYC, which has the same bytes) and UYVY out at the same frame
// size with a VIDEOINFOHEADER; an output row may be wider (a renderer's stride).
// Each input frame is handed to ProcessFrame, which delivers 0, 1 or 2 frames
// through DeliverFrame.
//
// Samples are never read or written past their end: a kernel sees the whole
// macropixels and rows that fit both the input sample and the output buffer,
// and the output carries that many rows of the output's stride. A negative
// biHeight is a top-down frame like a positive one (packed YUV is always top
// down): the absolute height is used.
//
// Threads: the format fields below are written in StartStreaming (graph
// stopped) and then only on the streaming thread; the derived filters' control
// values are atomics read once per frame.
#pragma once
#include "Streaming.h"
#include "picture/DeintFrame.h"

#include <atomic>
#include <functional>

class CProcessingFilter : public CTransformFilter {
public:
    CProcessingFilter(const char* name, IUnknown* outer, REFCLSID clsid);
    ~CProcessingFilter() override;

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Receive(IMediaSample* in) override;
    HRESULT StartStreaming() override;
    HRESULT EndFlush() override;

    // Bytes of one row of a packed 4:2:2 frame biWidth pixels wide, padded to 4.
    static LONG StrideOf(const VIDEOINFOHEADER& vih);

protected:
    struct Timing {
        bool known = false;           // the input's times, or its arrival on the stream clock
        REFERENCE_TIME start = 0;     // 100 ns units
        REFERENCE_TIME duration = 0;  // from the sample, else the format, else 29.97 fps
    };
    using Fill = std::function<void(picture::FrameOut dst, picture::FrameGeometry g)>;

    // One input frame. src and g describe what fits the input and the first
    // output buffer.
    virtual HRESULT ProcessFrame(picture::FrameIn src, picture::FrameGeometry g, const Timing& t) = 0;
    // Temporal history is no longer valid (start, flush, discontinuity).
    virtual void ResetHistory() {}
    // Output frames per input frame, for AvgTimePerFrame of the output type.
    virtual int RateFactor() const { return 1; }

    // Fills and delivers one output frame; its geometry is g of ProcessFrame or
    // less, when a later buffer is smaller. timed false: the frame goes out
    // without times.
    HRESULT DeliverFrame(bool timed, REFERENCE_TIME start, REFERENCE_TIME stop, const Fill& fill);

private:
    Timing TimingOf(IMediaSample* in);
    void TakeOutputFormat(const AM_MEDIA_TYPE& mt);
    LONG InputStride() const;
    // Whole macropixels and rows that fit both the input sample and an output
    // buffer of outSize bytes.
    picture::FrameGeometry FitGeometry(LONG outSize) const;

    // Streaming state (see the thread note above).
    LONG m_InWidth = 0;
    LONG m_InRows = 0;
    REFERENCE_TIME m_InAvgTime = 0;
    LONG m_OutStride = 0;
    IMediaSample* m_pIn = nullptr;         // the sample being processed, borrowed from Receive
    ComPtr<IMediaSample> m_pPending;       // first output buffer, fetched before ProcessFrame
    int m_Delivered = 0;                   // frames delivered for m_pIn
    REFERENCE_TIME m_LastArrivalStop = 0;  // end of the last frame timed from its arrival
    std::atomic<bool> m_bResetPending{true};
};
