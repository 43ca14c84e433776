// CBasePin: IPin with media-type negotiation, the base of input and output pins.
//
// A pin shares its filter's reference count (AddRef/Release go to the filter) but
// answers QueryInterface itself: extend NonDelegatingQueryInterface for extra pin
// interfaces (IKsPropertySet, IAMStreamConfig, ...) and pass the rest to the base.
//
// Connection fields (m_Connected, m_mt) are guarded by the filter lock and change
// only while the filter is stopped, so a streaming thread reads them freely.
#pragma once
#include "BaseFilter.h"
#include "MediaType.h"
#include <string>

class CBasePin : public CUnknown, public IPin {
public:
    // filter: the owner. phr: left alone on success (construction cannot fail yet).
    CBasePin(const char* objectName, CBaseFilter* filter, HRESULT* phr, LPCWSTR name, PIN_DIRECTION dir);
    ~CBasePin() override;

    // IUnknown: the filter's count, the pin's own interfaces.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPin. Connect tries pmt alone when it is complete; otherwise the receiving pin's
    // enumerated types, then this pin's (SetTryMyTypesFirst reverses that), each one
    // that matches the partial pmt. Both hold the filter lock.
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;  // S_OK or S_FALSE
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;  // E_NOTIMPL
    // Stores the segment (see CurrentStart/Stop/Rate); derived pins pass it on.
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // EndOfStream, BeginFlush, EndFlush: in the input and output pin classes.

    // Hooks. CheckMediaType and GetMediaType only answer and change nothing.
    virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
    // The preferred type at position (0, 1, ...): S_OK, VFW_S_NO_MORE_ITEMS past the
    // end, E_INVALIDARG for a negative position. Default: no types.
    virtual HRESULT GetMediaType(int position, CMediaType* mt);
    // Called with the agreed type before CompleteConnect; the default stores it in m_mt.
    virtual HRESULT SetMediaType(const CMediaType* mt);
    // Called first, with the peer: reject a peer by failing.
    virtual HRESULT CheckConnect(IPin* pin);
    // Called last: failing it undoes the connection.
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // Called when a connection ends or fails half way: drop what CheckConnect and
    // CompleteConnect took.
    virtual HRESULT BreakConnect();
    // State hooks, called by the filter under the filter lock for connected pins.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME tStart);
    virtual HRESULT Pause();  // Running -> Paused

    // The version the media-type enumerator compares against; bump it when the list
    // of types GetMediaType gives changes.
    virtual int GetMediaTypeVersion() { return m_TypeVersion; }
    void IncrementTypeVersion() { ++m_TypeVersion; }
    void SetTryMyTypesFirst(bool on) { m_bTryMyTypesFirst = on; }

    bool IsConnected() const { return static_cast<bool>(m_Connected); }
    IPin* GetConnected() const { return m_Connected.Get(); }  // no reference added
    const CMediaType& CurrentMediaType() const { return m_mt; }
    PIN_DIRECTION Direction() const { return m_dir; }
    const std::wstring& Name() const { return m_name; }
    CBaseFilter* Filter() const { return m_pFilter; }
    bool IsStopped() const { return m_pFilter->IsStopped(); }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

protected:
    // No reference of its own: the pin lives inside the filter and shares its count,
    // so a reference here would keep the filter alive through its own member.
    CBaseFilter* m_pFilter;
    CritSec& m_Lock;  // the filter lock
    std::wstring m_name;
    PIN_DIRECTION m_dir;
    ComPtr<IPin> m_Connected;
    CMediaType m_mt;
    // Segment from NewSegment: written and read on the streaming thread.
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = MAXLONGLONG;
    double m_dRate = 1.0;

private:
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* pmt);
    HRESULT TryTypes(IPin* receivePin, IEnumMediaTypes* types, const CMediaType* partial);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* mt);
    void ClearConnection();

    std::atomic<int> m_TypeVersion{1};
    bool m_bTryMyTypesFirst = false;
};
