#include "CRecordingSink.h"

namespace peers {

namespace {
const CLSID CLSID_RecordingSink = {
    0x6c1d2e40, 0x51a7, 0x4d5e, {0x9a, 0x01, 0x3b, 0x7e, 0x10, 0x22, 0x51, 0x02}};
}

CRecordingSink::CRecordingSink(SinkSetup setup)
    : CBaseFilter("Recording sink", nullptr, CLSID_RecordingSink),
      m_Setup(std::move(setup)),
      m_hEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    HRESULT hr = S_OK;
    m_pPin = new CRecordingPin(this, &hr);
}

CRecordingSink::~CRecordingSink()
{
    delete m_pPin;
}

void CRecordingSink::Record(ReceivedSample sample)
{
    AutoLock lock(m_SampleLock);
    m_Samples.push_back(std::move(sample));
}

void CRecordingSink::Ended()
{
    ++m_EndOfStreams;
    SetEvent(m_hEnded.Get());
}

std::vector<ReceivedSample> CRecordingSink::Samples()
{
    AutoLock lock(m_SampleLock);
    return m_Samples;
}

int CRecordingSink::Count()
{
    AutoLock lock(m_SampleLock);
    return static_cast<int>(m_Samples.size());
}

void CRecordingSink::Clear()
{
    AutoLock lock(m_SampleLock);
    m_Samples.clear();
}

std::vector<ReceivedSample> CRecordingSink::Take()
{
    AutoLock lock(m_SampleLock);
    std::vector<ReceivedSample> taken;
    taken.swap(m_Samples);
    return taken;
}

}  // namespace peers
