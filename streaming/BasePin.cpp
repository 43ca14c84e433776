#include "BasePin.h"
#include "EnumMediaTypes.h"
#include "../common/ComPtr.h"
#include "../common/HResult.h"
#include <algorithm>
#include <new>

// filter is used in the initializer list, so it must not be null. A null name becomes an empty
// one.
CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, HRESULT*, LPCWSTR name, PIN_DIRECTION dir)
    : CUnknown(objectName, filter->GetOwner()),
      m_pFilter(filter),
      m_Lock(filter->FilterLock()),
      m_name(name ? name : L""),
      m_dir(dir)
{}

CBasePin::~CBasePin() = default;

HRESULT CBasePin::QueryInterface(REFIID riid, void** ppv)
{
    return NonDelegatingQueryInterface(riid, ppv);
}

// A reference to the pin is a reference to the filter's owner, so the pin has no lifetime of its
// own and a held pin pointer keeps the filter alive.
ULONG CBasePin::AddRef()
{
    return m_pFilter->GetOwner()->AddRef();
}

ULONG CBasePin::Release()
{
    return m_pFilter->GetOwner()->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    RETURN_HR_IF(E_POINTER, !ppv);
    *ppv = nullptr;
    // IUnknown too: the pin's identity is the pin, its lifetime the filter's.
    if (riid == IID_IPin || riid == IID_IUnknown) return GetInterface(static_cast<IPin*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT CBasePin::GetMediaType(int position, CMediaType*)
{
    // The base offers no types of its own. VFW_S_NO_MORE_ITEMS is a success code, so callers must
    // compare with S_OK.
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* mt)
{
    return m_mt.Set(*mt);
}
HRESULT CBasePin::CheckConnect(IPin*)
{
    return S_OK;
}
HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}
HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}
HRESULT CBasePin::Active()
{
    return S_OK;
}
HRESULT CBasePin::Inactive()
{
    return S_OK;
}
HRESULT CBasePin::Run(REFERENCE_TIME)
{
    return S_OK;
}
HRESULT CBasePin::Pause()
{
    return S_OK;
}

void CBasePin::ClearConnection()
{
    // Callers run BreakConnect first, so that hook can still see the peer and the agreed type.
    m_Connected = nullptr;
    m_mt.Reset();
}

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt)
{
    RETURN_HR_IF(E_POINTER, !receivePin);
    AutoLock lock(m_Lock);
    RETURN_HR_IF(VFW_E_ALREADY_CONNECTED, IsConnected());
    RETURN_HR_IF(VFW_E_NOT_STOPPED, !IsStopped());
    PIN_DIRECTION peerDir;
    RETURN_IF_FAILED(receivePin->QueryDirection(&peerDir));
    RETURN_HR_IF(VFW_E_INVALID_DIRECTION, peerDir == m_dir);

    // A peer this pin refuses outright is reported as such, not as "no type fitted".
    HRESULT hr = CheckConnect(receivePin);
    // Undoes the probe even when it succeeded: AttemptConnection calls CheckConnect again for each
    // type, and what an override acquires would otherwise be taken twice.
    Ignore(BreakConnect());
    if (FAILED(hr)) return hr;

    CMediaType partial;
    if (pmt) RETURN_IF_FAILED(partial.Set(*pmt));
    return AgreeMediaType(receivePin, pmt ? &partial : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* pmt)
{
    if (pmt && !pmt->IsPartialType()) return AttemptConnection(receivePin, pmt);

    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        const bool mine = (pass == 0) == m_bTryMyTypesFirst;
        ComPtr<IEnumMediaTypes> types;
        HRESULT hr = mine ? EnumMediaTypes(types.Put()) : receivePin->EnumMediaTypes(types.Put());
        if (FAILED(hr) || !types) continue;
        hr = TryTypes(receivePin, types.Get(), pmt);
        if (SUCCEEDED(hr)) return hr;
        // A rejected peer (CheckConnect) says more than "no type fitted".
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) result = hr;
    }
    return result;
}

HRESULT CBasePin::TryTypes(IPin* receivePin, IEnumMediaTypes* types, const CMediaType* partial)
{
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        UniqueMediaType next;
        ULONG fetched = 0;
        // The end of the list and an enumerator error both finish the search with the best reason
        // found so far.
        if (types->Next(1, next.Put(), &fetched) != S_OK || fetched != 1 || !next) return result;
        CMediaType mt(*next.Get());
        if (partial && !mt.MatchesPartial(partial)) continue;
        HRESULT hr = AttemptConnection(receivePin, &mt);
        if (SUCCEEDED(hr)) return hr;
        // Plain refusals are passed over so that a more telling error survives. Attempts failing
        // with VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_TRANSPORT and E_FAIL make the result
        // VFW_E_NO_TRANSPORT.
        if (hr != VFW_E_TYPE_NOT_ACCEPTED && hr != VFW_E_NO_ACCEPTABLE_TYPES && hr != E_FAIL && hr != S_FALSE)
            result = hr;
    }
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* mt)
{
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(mt);
    if (hr != S_OK) {
        BreakConnect();
        // A hook may refuse with S_FALSE, which is a success code. It is turned into an error
        // here, or TryTypes would take the refusal for a connection.
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Connected before the peer is asked, so it may query this pin's connection.
    m_Connected = ComPtr<IPin>(receivePin);
    hr = SetMediaType(mt);
    // Connect still holds this filter's lock here, and a CBasePin peer takes its own filter's lock
    // inside the call.
    if (SUCCEEDED(hr)) hr = receivePin->ReceiveConnection(this, mt);
    if (SUCCEEDED(hr)) {
        // Runs only after the peer has accepted, so an output pin negotiates its allocator with a
        // peer that already knows the type.
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return S_OK;
        // The peer accepted and is undone; the failure reported is ours, not its answer.
        (void)receivePin->Disconnect();
    }
    BreakConnect();
    ClearConnection();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt)
{
    RETURN_HR_IF(E_POINTER, !connector || !pmt);
    AutoLock lock(m_Lock);
    // Tested before the state, so a connected pin in a running filter reports
    // VFW_E_ALREADY_CONNECTED, not VFW_E_NOT_STOPPED.
    RETURN_HR_IF(VFW_E_ALREADY_CONNECTED, IsConnected());
    RETURN_HR_IF(VFW_E_NOT_STOPPED, !IsStopped());
    PIN_DIRECTION peerDir;
    RETURN_IF_FAILED(connector->QueryDirection(&peerDir));
    RETURN_HR_IF(VFW_E_INVALID_DIRECTION, peerDir == m_dir);

    CMediaType mt;
    RETURN_IF_FAILED(mt.Set(*pmt));
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(&mt);
    if (hr != S_OK) {
        BreakConnect();
        // Whatever the hook answered, the connecting pin gets the code that its TryTypes treats as
        // a plain refusal, and it moves on to the next type.
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    m_Connected = ComPtr<IPin>(connector);
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    if (SUCCEEDED(hr)) return S_OK;
    BreakConnect();
    ClearConnection();
    return hr;
}

// Undoes this end only; the peer needs its own Disconnect.
HRESULT CBasePin::Disconnect()
{
    AutoLock lock(m_Lock);
    RETURN_HR_IF(VFW_E_NOT_STOPPED, !IsStopped());
    if (!m_Connected) return S_FALSE;
    HRESULT hr = BreakConnect();
    ClearConnection();
    // The connection is cleared even if the hook failed. A success code from the hook becomes
    // S_OK, so S_FALSE from Disconnect only means that there was no connection.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin)
{
    RETURN_HR_IF(E_POINTER, !pin);
    AutoLock lock(m_Lock);
    Ignore(m_Connected.CopyTo(pin));
    return m_Connected ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    RETURN_HR_IF(E_POINTER, !pmt);
    AutoLock lock(m_Lock);
    if (!m_Connected) {
        // A zeroed type, as the caller may free it either way.
        ZeroMemory(pmt, sizeof *pmt);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info)
{
    RETURN_HR_IF(E_POINTER, !info);
    // The caller's reference, through the filter's count like every pin reference.
    info->pFilter = m_pFilter;
    m_pFilter->AddRef();
    // MAX_PIN_NAME is 128, so at most 127 characters fit before the terminator. A longer name is
    // cut here but comes whole from QueryId.
    const size_t n = std::min(m_name.size(), static_cast<size_t>(MAX_PIN_NAME - 1));
    m_name.copy(info->achName, n);
    info->achName[n] = L'\0';
    info->dir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir)
{
    RETURN_HR_IF(E_POINTER, !dir);
    *dir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id)
{
    RETURN_HR_IF(E_POINTER, !id);
    // Counts the terminator: a 3-character name takes (3 + 1) * 2 = 8 bytes. The caller frees the
    // block with CoTaskMemFree.
    const size_t bytes = (m_name.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    RETURN_IF_NULL_ALLOC(*id);
    CopyMemory(*id, m_name.c_str(), bytes);
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    RETURN_HR_IF(E_POINTER, !pmt);
    CMediaType mt;
    RETURN_IF_FAILED(mt.Set(*pmt));
    // A hook's error also becomes S_FALSE, so a refused type looks the same whatever the reason.
    return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    RETURN_HR_IF(E_POINTER, !ppEnum);
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this, 0, GetMediaTypeVersion());
    RETURN_IF_NULL_ALLOC(*ppEnum);
    return S_OK;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    // By DirectShow convention E_NOTIMPL means that each input pin is linked to each output pin. A
    // filter with other routing must override this.
    return E_NOTIMPL;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // Only records the segment, without a lock; nothing here passes it downstream.
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}
