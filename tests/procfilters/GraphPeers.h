// Peers for testing the processing filters in a real filter graph: a source that
// pushes crafted frames with chosen times and lengths, and a sink that records
// every sample it gets. Both are plain objects of the test (not registered).
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"

#include <cstdint>
#include <vector>

struct PushedFrame {
    std::vector<uint8_t> bytes;   // delivered as the sample's data
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool timed = true;
};

class CFrameSource;

class CFrameSourcePin : public CSourceStream {
public:
    CFrameSourcePin(HRESULT* phr, CFrameSource* filter);
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    CFrameSource* source_;
    size_t next_ = 0;
};

class CFrameSource : public CSource {
public:
    // The frames go out in order, then end of stream. type is the output type.
    CFrameSource(const CMediaType& type, std::vector<PushedFrame> frames);
    const CMediaType& Type() const { return type_; }
    const std::vector<PushedFrame>& Frames() const { return frames_; }

private:
    CMediaType type_;
    std::vector<PushedFrame> frames_;
};

struct ReceivedSample {
    std::vector<uint8_t> bytes;   // the actual data
    LONG size = 0;                // the buffer's size
    HRESULT timeResult = E_FAIL;
    REFERENCE_TIME start = 0, stop = 0;
    bool syncPoint = false;
};

class CRecordingSink;

class CRecordingPin : public CBaseInputPin {
public:
    CRecordingPin(CRecordingSink* filter, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CRecordingSink* sink_;
};

class CRecordingSink : public CBaseFilter {
public:
    // preferredWidth > 0: the sink proposes UYVY frames of that width (a wider
    // stride than the source's) and accepts only that width.
    explicit CRecordingSink(LONG preferredWidth = 0, LONG preferredHeight = 0);
    ~CRecordingSink() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }

    bool WaitForEnd(DWORD ms) { return WaitForSingleObject(ended_.Get(), ms) == WAIT_OBJECT_0; }
    std::vector<ReceivedSample> Samples();
    CMediaType ConnectedType() { return pin_->CurrentMediaType(); }

private:
    friend class CRecordingPin;
    CRecordingPin* pin_;
    LONG preferredWidth_, preferredHeight_;
    CritSec lock_;
    std::vector<ReceivedSample> samples_;   // guarded by lock_
    UniqueHandle ended_;
};

// The test-side CLSIDs of the peers (only for GetClassID).
extern const CLSID CLSID_TestFrameSource;
extern const CLSID CLSID_TestRecordingSink;

// The first pin of filter in direction dir, or null.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir);
