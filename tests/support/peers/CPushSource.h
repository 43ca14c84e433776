// A source whose samples the test thread sends one at a time: Push and Deliver
// return when the downstream filter's Receive has, so the test can look at the
// result at once. The filter must be paused or running.
#pragma once
#include "CPushPin.h"
#include "PeerMedia.h"

namespace peers {

class CPushSource : public CBaseFilter {
public:
    // Offers exactly type; the connection's buffers hold bufferSize bytes.
    CPushSource(const CMediaType& type, long bufferSize);
    ~CPushSource() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? m_pPin : nullptr; }
    CPushPin* Pin() const { return m_pPin; }

    // frame in a buffer of the connection's allocator; E_INVALIDARG when it does
    // not fit (a test asking for that is wrong, so nothing is cut silently).
    HRESULT Push(const PushedFrame& frame);
    // A sample the test made itself (its own memory, flags or carried type), as it is.
    HRESULT Deliver(IMediaSample* sample);

private:
    CPushPin* m_pPin;
};

}  // namespace peers
