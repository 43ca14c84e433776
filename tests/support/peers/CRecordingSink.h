// A renderer of the test: one input pin, "In", that keeps a record of every sample
// it receives (times, flags, lengths and, when asked, the data) and of the ends
// of stream. Samples arrive on the upstream streaming thread or, behind a
// CPushSource, on the test's own; the record is locked either way.
#pragma once
#include "CRecordingPin.h"
#include "PeerMedia.h"
#include "common/ComPtr.h"
#include "common/Owners.h"

#include <atomic>

namespace peers {

struct SinkSetup {
    // false: video of subtype with a VIDEOINFOHEADER only; true: any type.
    bool anyType = false;
    GUID subtype = MEDIASUBTYPE_UYVY;  // MEDIASUBTYPE_RGB32: a renderer without a YUV surface
    // width > 0: proposes UYVY of width x height (a renderer's wider row) and
    // accepts only that width.
    LONG width = 0, height = 0;
    // Copy each sample's data into the record (costly for large frames).
    bool keepBytes = false;
    // Offered to the upstream pin instead of a system-memory allocator.
    ComPtr<IMemAllocator> allocator;
};

class CRecordingSink : public CBaseFilter {
public:
    explicit CRecordingSink(SinkSetup setup = {});
    ~CRecordingSink() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
    CRecordingPin* Pin() const { return pin_; }
    const SinkSetup& Setup() const { return setup_; }

    std::vector<ReceivedSample> Samples();
    int Count();
    void Clear();
    // What arrived since the last call.
    std::vector<ReceivedSample> Take();

    int EndOfStreams() const { return endOfStreams_; }
    bool WaitForEnd(DWORD ms) { return WaitForSingleObject(ended_.Get(), ms) == WAIT_OBJECT_0; }
    CMediaType ConnectedType() const { return pin_->CurrentMediaType(); }

private:
    friend class CRecordingPin;
    void Record(ReceivedSample sample);
    void Ended();

    const SinkSetup setup_;
    CRecordingPin* pin_;
    CritSec lock_;
    std::vector<ReceivedSample> samples_;  // guarded by lock_
    std::atomic<int> endOfStreams_{0};
    UniqueHandle ended_;
};

}  // namespace peers
