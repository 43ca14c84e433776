// CBaseInputPin: an input pin with IMemInputPin.
//
// Fields shared with the streaming thread: m_bFlushing and m_bAtEndOfStream are
// atomic (set by BeginFlush/EndFlush on the graph's thread, read by Receive);
// m_pAllocator changes only at connection time under the filter lock.
#pragma once
#include "BasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char* objectName, CBaseFilter* filter, HRESULT* phr, LPCWSTR name);
    ~CBaseInputPin() override;

    // IUnknown of both parts: as CBasePin.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        return CBasePin::QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPin: EndOfStream marks the stream ended (refused while flushing or stopped);
    // BeginFlush sets flushing (Receive answers S_FALSE), EndFlush clears flushing
    // and the end of stream. Derived pins pass them downstream after calling these.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // IMemInputPin. GetAllocator offers a system-memory allocator (CLSID_MemoryAllocator)
    // made on first use; NotifyAllocator keeps the one the output pin chose.
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;  // E_NOTIMPL
    // The base checks the state: VFW_E_WRONG_STATE when stopped, S_FALSE while
    // flushing, VFW_E_SAMPLE_REJECTED_EOS after end of stream, VFW_E_INVALIDMEDIATYPE
    // for a refused in-band type change (an accepted one becomes m_mt). Derived
    // pins call it first and process the sample when it returns S_OK.
    STDMETHODIMP Receive(IMediaSample* sample) override;
    // Calls Receive for each sample while it returns S_OK.
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    STDMETHODIMP ReceiveCanBlock() override;  // S_OK

    // Clears flushing and end of stream on both; Inactive also decommits the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT BreakConnect() override;

    bool IsFlushing() const { return m_bFlushing; }
    bool IsAtEndOfStream() const { return m_bAtEndOfStream; }
    bool IsReadOnly() const { return m_bReadOnly; }
    IMemAllocator* Allocator() const { return m_pAllocator.Get(); }  // no reference added

    // The state part of Receive and EndOfStream: S_OK when samples may flow.
    HRESULT CheckStreaming();

protected:
    ComPtr<IMemAllocator> m_pAllocator;  // guarded by the filter lock
    bool m_bReadOnly = false;
    std::atomic<bool> m_bFlushing{false};
    std::atomic<bool> m_bAtEndOfStream{false};
};
