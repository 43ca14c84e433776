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
    CBasePin* GetPin(int index) override { return index == 0 ? m_pPin : nullptr; }
    CRecordingPin* Pin() const { return m_pPin; }
    const SinkSetup& Setup() const { return m_Setup; }

    std::vector<ReceivedSample> Samples();
    int Count();
    void Clear();
    // What arrived since the last call.
    std::vector<ReceivedSample> Take();

    int EndOfStreams() const { return m_EndOfStreams; }
    bool WaitForEnd(DWORD ms) { return WaitForSingleObject(m_hEnded.Get(), ms) == WAIT_OBJECT_0; }
    CMediaType ConnectedType() const { return m_pPin->CurrentMediaType(); }

private:
    friend class CRecordingPin;
    void Record(ReceivedSample sample);
    void Ended();

    const SinkSetup m_Setup;
    CRecordingPin* m_pPin;
    CritSec m_SampleLock;
    std::vector<ReceivedSample> m_Samples;  // guarded by m_SampleLock
    std::atomic<int> m_EndOfStreams{0};
    UniqueHandle m_hEnded;
};

}  // namespace peers
