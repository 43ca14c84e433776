// A video output pin of the stand-in board (capture or preview). Renders the
// test picture at the format in force, paced and time-stamped on the graph
// clock. The preview pin renders on its streaming thread into the buffer it is
// given. The capture pin works as a driver does: frame n is captured into a free
// buffer of its allocator when its slot [n·d, (n+1)·d) ends, by a capture thread
// of its own, and delivered from a queue (CCaptureQueue); a frame that finds no
// free buffer, or one a test asked to drop, is dropped and counted. Its
// IAMBufferNegotiation takes a suggestion before connection, within the
// board's ring of at most MaxCaptureBuffers.
#pragma once
#include "BoardFrameTimes.h"
#include "BoardState.h"
#include "BufferNegotiation.h"
#include "CCaptureQueue.h"
#include "CTestRigConfig.h"
#include "PinCategory.h"
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"
#include "TestPattern.h"

#include <atomic>

class CCapturePin : public CSourceStream,
                    public IAMStreamConfig,
                    public PinCategory,
                    public IAMDroppedFrames,
                    public IAMBufferNegotiation {
public:
    static constexpr LONG MaxCaptureBuffers = 64;

    CCapturePin(CSource* filter, HRESULT* phr, LPCWSTR name, const GUID& category, const BoardConfig& config,
                SharedBoardState state);

    STDMETHODIMP QueryInterface(REFIID r, void** p) override { return CBasePin::QueryInterface(r, p); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Connection: the format in force first; any listed format is accepted and
    // becomes the format in force.
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStart() override;
    // The capture pin runs its capture queue instead of the streaming thread.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // IAMStreamConfig. Guarded by the filter lock.
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** pmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps) override;

    // IAMDroppedFrames: counted since the stream last started.
    STDMETHODIMP GetNumDropped(LONG* count) override;
    STDMETHODIMP GetNumNotDropped(LONG* count) override;
    STDMETHODIMP GetDroppedInfo(LONG size, LONG* frames, LONG* copied) override;
    STDMETHODIMP GetAverageFrameSize(LONG* size) override;

    // IAMBufferNegotiation (capture pin). A negative member keeps the board's default.
    STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) override;

private:
    // Waits for the slot of the next frame; false when asked to stop.
    bool WaitForSlot(REFERENCE_TIME duration, REFERENCE_TIME* slotStart);
    HRESULT Now(REFERENCE_TIME* t);
    void CountDropped(LONGLONG frame);
    // Draws frame n of the stream into sample and stamps it [n·d, (n+1)·d).
    HRESULT RenderFrame(IMediaSample* sample, LONGLONG frame, REFERENCE_TIME duration);
    void ResetCounts();
    // Tells the frame times table when the slot of this frame began.
    void PublishCaptureTime(uint64_t frame, REFERENCE_TIME start);
    // Capture thread: one frame per slot as each slot ends.
    void CaptureLoop();
    void CaptureSlot(LONGLONG frame, REFERENCE_TIME duration);

    BoardConfig m_Config;
    SharedBoardState m_pBoard;
    bool m_bCountsDrops;  // the capture pin; the preview pin only paces, and sends no times

    CMediaType m_Format;              // format in force; guarded by the filter lock
    BufferNegotiation m_Negotiation;  // guarded by the filter lock
    CCaptureQueue m_Queue;

    // Streaming thread only.
    picture::TestPattern m_Pattern;
    // When each frame was captured, for the preview latency benchmark.
    board::FrameTimes::Table* m_pFrameTimes = board::FrameTimes::Open();
    LONGLONG m_NextFrame = 0;  // slot index of the next frame
    LONGLONG m_FrameBase = 0;  // the picture's counter at slot 0 of this run
    bool m_bDiscontinuity = true;
    REFERENCE_TIME m_LastPoll = 0;
    LONG m_PendingDrops = 0;
    LARGE_INTEGER m_OwnStart{}, m_OwnFrequency{};  // pacing without a graph clock

    // Read by the graph's thread while the streaming thread counts.
    std::atomic<LONG> m_Delivered{0};
    std::atomic<LONG> m_Dropped{0};
    static constexpr int DropLog = 64;
    std::atomic<LONG> m_DropLog[DropLog] = {};
};
