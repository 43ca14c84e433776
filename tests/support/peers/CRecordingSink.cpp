#include "CRecordingSink.h"

namespace peers {

namespace {
const CLSID CLSID_RecordingSink = {
    0x6c1d2e40, 0x51a7, 0x4d5e, {0x9a, 0x01, 0x3b, 0x7e, 0x10, 0x22, 0x51, 0x02}};
}

CRecordingSink::CRecordingSink(SinkSetup setup)
    : CBaseFilter("Recording sink", nullptr, CLSID_RecordingSink),
      setup_(std::move(setup)),
      ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    HRESULT hr = S_OK;
    pin_ = new CRecordingPin(this, &hr);
}

CRecordingSink::~CRecordingSink()
{
    delete pin_;
}

void CRecordingSink::Record(ReceivedSample sample)
{
    AutoLock lock(lock_);
    samples_.push_back(std::move(sample));
}

void CRecordingSink::Ended()
{
    ++endOfStreams_;
    SetEvent(ended_.Get());
}

std::vector<ReceivedSample> CRecordingSink::Samples()
{
    AutoLock lock(lock_);
    return samples_;
}

int CRecordingSink::Count()
{
    AutoLock lock(lock_);
    return static_cast<int>(samples_.size());
}

void CRecordingSink::Clear()
{
    AutoLock lock(lock_);
    samples_.clear();
}

std::vector<ReceivedSample> CRecordingSink::Take()
{
    AutoLock lock(lock_);
    std::vector<ReceivedSample> taken;
    taken.swap(samples_);
    return taken;
}

}  // namespace peers
