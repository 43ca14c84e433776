/*
 * Decides whether an arriving sample may enter the pin, and keeps the allocator agreed with the
 * output pin. CheckStreaming weighs the stopped state and two flags for both EndOfStream and
 * Receive; the flush calls change those flags, and Active and Inactive reset them. The allocator
 * is created by GetAllocator or replaced by NotifyAllocator, and dropped in BreakConnect.
 */
#include "BaseInputPin.h"
#include "../common/HResult.h"

CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, HRESULT* phr, LPCWSTR name)
    : CBasePin(objectName, filter, phr, name, PINDIR_INPUT)
{}

CBaseInputPin::~CBaseInputPin() = default;

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::CheckStreaming()
{
    if (IsStopped()) return VFW_E_WRONG_STATE;
    // S_FALSE is a success code, so callers must compare with S_OK rather than use FAILED.
    // Flushing is tested before end of stream: a pin with both flags set answers S_FALSE, not the
    // EOS error.
    if (m_bFlushing) return S_FALSE;
    if (m_bAtEndOfStream) return VFW_E_SAMPLE_REJECTED_EOS;
    return S_OK;
}

HRESULT CBaseInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    // A second EndOfStream without a flush or restart between ends here with
    // VFW_E_SAMPLE_REJECTED_EOS.
    if (hr != S_OK) return hr;
    m_bAtEndOfStream = true;
    return S_OK;
}

HRESULT CBaseInputPin::BeginFlush()
{
    m_bFlushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    m_bFlushing = false;
    m_bAtEndOfStream = false;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    RETURN_HR_IF(E_POINTER, !allocator);
    *allocator = nullptr;
    AutoLock lock(m_Lock);
    // Kept after creation, so repeated calls during a negotiation hand out the same allocator.
    if (!m_pAllocator) {
        RETURN_IF_FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IMemAllocator, m_pAllocator.PutVoid()));
    }
    return m_pAllocator.CopyTo(allocator);
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    RETURN_HR_IF(E_POINTER, !allocator);
    AutoLock lock(m_Lock);
    m_pAllocator = ComPtr<IMemAllocator>(allocator);
    m_bReadOnly = readOnly != FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample)
{
    RETURN_HR_IF(E_POINTER, !sample);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;

    // An in-band type change rides on the sample.
    UniqueMediaType changed;
    if (sample->GetMediaType(changed.Put()) == S_OK && changed) {
        CMediaType mt(*changed.Get());
        // Checked before it is set, so a refused type leaves the current one in place.
        if (CheckMediaType(&mt) != S_OK) return VFW_E_INVALIDMEDIATYPE;
        RETURN_IF_FAILED(SetMediaType(&mt));
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed)
{
    RETURN_HR_IF(E_POINTER, !samples || !processed);
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        // The failing sample isn't counted. If the third of 5 samples gets S_FALSE, *processed is
        // 2 and the call returns S_FALSE; a count of 0 gives S_OK.
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock()
{
    // S_OK means that Receive may block, the cautious answer for derived pins that wait in it.
    return S_OK;
}

HRESULT CBaseInputPin::Active()
{
    m_bFlushing = false;
    m_bAtEndOfStream = false;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    m_bFlushing = false;
    m_bAtEndOfStream = false;
    if (m_pAllocator) Ignore(m_pAllocator->Decommit());
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    // The allocator may be null here, as a connection attempt can be undone before one was agreed.
    if (m_pAllocator) Ignore(m_pAllocator->Decommit());
    m_pAllocator = nullptr;
    m_bReadOnly = false;
    return S_OK;
}
