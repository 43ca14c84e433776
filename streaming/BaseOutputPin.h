// CBaseOutputPin: an output pin that delivers to a peer's IMemInputPin, with
// allocator negotiation.
//
// m_pAllocator and m_pInputPin are set when the connection completes and cleared in
// BreakConnect, both under the filter lock while stopped, so the streaming thread
// uses them without a lock. The allocator is committed on Active and decommitted on
// Inactive; decommitting makes a GetDeliveryBuffer waiting for a free buffer return
// VFW_E_NOT_COMMITTED, which is how Stop unblocks a streaming thread.
#pragma once
#include "BasePin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char* objectName, CBaseFilter* filter, HRESULT* phr, LPCWSTR name);
    ~CBaseOutputPin() override;

    // IPin calls that only an input pin takes: E_UNEXPECTED.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // The peer must have IMemInputPin.
    HRESULT CheckConnect(IPin* pin) override;
    // Runs DecideAllocator; failing it fails the connection.
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;    // commits the allocator
    HRESULT Inactive() override;  // decommits the allocator

    // Required hook: ask for buffers with IMemAllocator::SetProperties and check
    // what was granted. props arrives filled from the peer's
    // GetAllocatorRequirements (or zeroed).
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
    // The downstream pin's allocator first; if it fails (or none is offered), one of
    // InitAllocator. Ends with NotifyAllocator on the peer.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    // A new system-memory allocator (CLSID_MemoryAllocator).
    virtual HRESULT InitAllocator(IMemAllocator** allocator);

    // Streaming-thread helpers. GetDeliveryBuffer waits for a free buffer
    // (VFW_E_NOT_COMMITTED once stopping); Deliver calls the peer's Receive
    // (VFW_E_NOT_CONNECTED when unconnected). The Deliver* calls forward to the peer pin.
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start = nullptr,
                              REFERENCE_TIME* stop = nullptr, DWORD flags = 0);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* Allocator() const { return m_pAllocator.Get(); }  // no reference added
    IMemInputPin* PeerInput() const { return m_pInputPin.Get(); }    // no reference added

protected:
    ComPtr<IMemAllocator> m_pAllocator;
    ComPtr<IMemInputPin> m_pInputPin;
};
