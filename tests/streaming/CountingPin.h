// A peer pin that counts the references taken on it (through IPin and IMemInputPin
// alike) and keeps none of its own, so a count above 0 is always the layer's. As an
// input it offers the allocator it was given (or none) and answers NotifyAllocator
// with a chosen result; it accepts every connection and every sample.
#pragma once
#include "CountingUnknown.h"
#include <strmif.h>
#include <vfwmsgs.h>

class CountingPin : public CountingUnknown<IPin>, public IMemInputPin {
public:
    explicit CountingPin(PIN_DIRECTION dir) : dir_(dir) {}

    // Input only: what GetAllocator offers (null: none) and NotifyAllocator answers.
    void OfferAllocator(IMemAllocator* allocator) { offered_ = allocator; }
    void AnswerNotifyAllocator(HRESULT hr) { notifyResult_ = hr; }
    IMemAllocator* NotifiedAllocator() const { return notified_; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return CountingUnknown<IPin>::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CountingUnknown<IPin>::Release(); }

    // IPin
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP Disconnect() override { return S_OK; }
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    STDMETHODIMP Receive(IMediaSample*) override { return S_OK; }
    STDMETHODIMP ReceiveMultiple(IMediaSample**, long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

private:
    const PIN_DIRECTION dir_;
    IMemAllocator* offered_ = nullptr;
    IMemAllocator* notified_ = nullptr;  // identity only, no reference
    HRESULT notifyResult_ = S_OK;
};
