#include "CPushSource.h"

#include "common/HResult.h"

#include <cstring>

namespace peers {

namespace {
const CLSID CLSID_PushSource = {0x5d0e8a31, 0x7c2b, 0x4f1e, {0x8a, 0x3d, 0x41, 0x9b, 0x26, 0x70, 0xc4, 0x01}};
}

CPushSource::CPushSource(const CMediaType& type, long bufferSize)
    : CBaseFilter("Push source", nullptr, CLSID_PushSource)
{
    HRESULT hr = S_OK;
    m_pPin = new CPushPin(this, type, bufferSize, &hr);
}

CPushSource::~CPushSource()
{
    delete m_pPin;
}

HRESULT CPushSource::Push(const PushedFrame& frame)
{
    ComPtr<IMediaSample> sample;
    RETURN_IF_FAILED(m_pPin->GetDeliveryBuffer(sample.Put()));
    RETURN_HR_IF(E_INVALIDARG, static_cast<long>(frame.bytes.size()) > sample->GetSize());
    BYTE* p = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&p));
    if (!frame.bytes.empty()) std::memcpy(p, frame.bytes.data(), frame.bytes.size());
    RETURN_IF_FAILED(sample->SetActualDataLength(static_cast<long>(frame.bytes.size())));
    REFERENCE_TIME start = frame.start, stop = frame.stop;
    Ignore(frame.timed ? sample->SetTime(&start, &stop) : sample->SetTime(nullptr, nullptr));
    Ignore(sample->SetSyncPoint(frame.sync));
    Ignore(sample->SetDiscontinuity(frame.discontinuity));
    return m_pPin->Deliver(sample.Get());
}

HRESULT CPushSource::Deliver(IMediaSample* sample)
{
    return m_pPin->Deliver(sample);
}

}  // namespace peers
