#include "BaseOutputPin.h"
#include "../common/ComPtr.h"
#include "../common/HResult.h"

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, HRESULT* phr, LPCWSTR name)
    : CBasePin(objectName, filter, phr, name, PINDIR_OUTPUT)
{}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}
HRESULT CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}
HRESULT CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    // Stores the interface as well as testing for it, so each CheckConnect that isn't followed by
    // a connection must be undone with BreakConnect.
    HRESULT hr = ComPtr<IPin>(pin).QueryTo(m_pInputPin);
    return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    // An override of CheckConnect has to call the base, or m_pInputPin stays null and the
    // connection fails here.
    RETURN_HR_IF(E_UNEXPECTED, !m_pInputPin);
    return DecideAllocator(m_pInputPin.Get(), m_pAllocator.Put());
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) Ignore(m_pAllocator->Decommit());
    m_pAllocator = nullptr;
    m_pInputPin = nullptr;
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(allocator));
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    RETURN_HR_IF(E_POINTER, !pin || !allocator);
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    ALLOCATOR_PROPERTIES wanted = {};
    // Failure is normal: CBaseInputPin answers E_NOTIMPL, which leaves the structure zeroed except
    // for the alignment set below.
    Ignore(pin->GetAllocatorRequirements(&wanted));
    // Some pins fill only part of it; an alignment of 0 is not valid.
    if (wanted.cbAlign == 0) wanted.cbAlign = 1;

    HRESULT hr = E_FAIL;
    ComPtr<IMemAllocator> candidate;
    if (SUCCEEDED(pin->GetAllocator(candidate.Put())) && candidate) {
        // Each candidate gets a fresh copy, because DecideBufferSize may change props and the
        // second try must start from the peer's wishes.
        ALLOCATOR_PROPERTIES props = wanted;
        hr = DecideBufferSize(candidate.Get(), &props);
        // Told to the peer before it is handed back, so both pins use the same allocator. A
        // refusal here also leads to the fallback.
        if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(candidate.Get(), FALSE);
        if (SUCCEEDED(hr)) {
            *allocator = candidate.Detach();
            return S_OK;
        }
    }
    // Lets go of the peer's allocator, if there was one, before InitAllocator makes its own. From
    // here on a failure is final.
    candidate = nullptr;
    RETURN_IF_FAILED(InitAllocator(candidate.Put()));
    ALLOCATOR_PROPERTIES props = wanted;
    RETURN_IF_FAILED(DecideBufferSize(candidate.Get(), &props));
    RETURN_IF_FAILED(pin->NotifyAllocator(candidate.Get(), FALSE));
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CBaseOutputPin::Active()
{
    RETURN_HR_IF(VFW_E_NO_ALLOCATOR, !m_pAllocator);
    // GetBuffer fails on an allocator that isn't committed, so this must come before the first
    // GetDeliveryBuffer.
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    RETURN_HR_IF(VFW_E_NO_ALLOCATOR, !m_pAllocator);
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    RETURN_HR_IF(E_POINTER, !sample);
    *sample = nullptr;
    RETURN_HR_IF(VFW_E_NO_ALLOCATOR, !m_pAllocator);
    if (flags & AM_GBF_NOWAIT) return m_pAllocator->GetBuffer(sample, start, stop, flags);
    // A GetBuffer that waits inside the allocator relies on Decommit to wake it.
    // Wine's allocator can lose that wake-up (a Decommit that finds every buffer
    // back while another thread's release has not yet signalled frees the
    // allocator under the waiter), and the streaming thread, with a Stop waiting
    // for its Receive, then waits for good. So ask without waiting and wait here,
    // in steps of a millisecond: a Decommit ends the loop (VFW_E_NOT_COMMITTED)
    // on every allocator.
    for (;;) {
        HRESULT hr = m_pAllocator->GetBuffer(sample, start, stop, flags | AM_GBF_NOWAIT);
        if (hr != VFW_E_TIMEOUT) return hr;
        Sleep(1);
    }
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !m_pInputPin);
    // The peer's answer is returned as it is. S_FALSE, as during a flush, passes SUCCEEDED but
    // means that sending should stop.
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !m_Connected);
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !m_Connected);
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !m_Connected);
    // Pairs with DeliverBeginFlush. A CBaseInputPin peer goes on answering S_FALSE to samples
    // until this call, or a stop or restart, clears its flag.
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !m_Connected);
    return m_Connected->NewSegment(start, stop, rate);
}
