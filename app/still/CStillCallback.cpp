#include "still/CStillCallback.h"
#include <new>

CStillCallback::CStillCallback() : Arrived(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CStillCallback::~CStillCallback() = default;

STDMETHODIMP CStillCallback::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CStillCallback::AddRef()
{
    return ++Refs;
}

STDMETHODIMP_(ULONG) CStillCallback::Release()
{
    const ULONG n = --Refs;
    if (n == 0) delete this;
    return n;
}

STDMETHODIMP CStillCallback::SampleCB(double, IMediaSample* sample)
{
    // Only the first sample after arming; the exchange makes it exactly one.
    bool expected = true;
    if (!sample || !Armed.compare_exchange_strong(expected, false)) return S_OK;
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    Bytes.clear();
    if (SUCCEEDED(sample->GetPointer(&data)) && data && length > 0) {
        try {
            Bytes.assign(data, data + length);
        } catch (const std::bad_alloc&) {
            Bytes.clear();
        }
    }
    SetEvent(Arrived.Get());
    return S_OK;
}

STDMETHODIMP CStillCallback::BufferCB(double, BYTE*, long)
{
    return S_OK;
}

void CStillCallback::Arm()
{
    Armed = false;
    ResetEvent(Arrived.Get());
    Bytes.clear();
    Armed = true;
}

bool CStillCallback::Wait(DWORD ms)
{
    return Arrived && WaitForSingleObject(Arrived.Get(), ms) == WAIT_OBJECT_0;
}

void CStillCallback::Disarm()
{
    Armed = false;
}
