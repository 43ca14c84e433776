// Peers for driving the Lumaro filter through the filter graph manager: a source
// whose test thread pushes crafted samples one at a time (delivery runs through
// the filter synchronously), and a sink that keeps every sample it receives.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"

#include <atomic>

#include <cstdint>
#include <vector>

CMediaType VideoType(const GUID& subtype, DWORD fourcc, LONG width, LONG height);

class CPushSource;

class CPushPin : public CBaseOutputPin {
public:
    CPushPin(CPushSource* source, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

private:
    CPushSource* source_;
};

class CPushSource : public CBaseFilter {
public:
    // Offers exactly type; its buffers hold bufferSize bytes.
    CPushSource(const CMediaType& type, long bufferSize);
    ~CPushSource() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
    CPushPin* Pin() const { return pin_; }

    // One sample of data, not marked as a sync point. The filter must be paused or running.
    HRESULT Push(const std::vector<uint8_t>& data);

    const CMediaType type;
    const long bufferSize;

private:
    CPushPin* pin_;
};

struct Received {
    std::vector<uint8_t> bytes;   // the whole buffer
    long length;
    bool sync;
};

class CRecordSink;

// A renderer's allocator that pads rows, as a video renderer on Windows does: the
// first buffer it hands out carries a wider media type, and the upstream filter
// must write that buffer and every later one in it.
class CPaddingAllocator : public IMemAllocator {
public:
    explicit CPaddingAllocator(const CMediaType& padded);
    virtual ~CPaddingAllocator() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override;
    // Buffers big enough for the padded frame.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override { return inner_->GetProperties(props); }
    STDMETHODIMP Commit() override { return inner_->Commit(); }
    STDMETHODIMP Decommit() override { return inner_->Decommit(); }
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override { return inner_->ReleaseBuffer(sample); }

private:
    std::atomic<ULONG> refs_{0};
    ComPtr<IMemAllocator> inner_;
    CMediaType padded_;
    bool attached_ = false;   // GetBuffer is called on the one streaming thread
};

class CRecordPin : public CBaseInputPin {
public:
    CRecordPin(CRecordSink* sink, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override { return S_OK; }
    STDMETHODIMP Receive(IMediaSample* sample) override;
    // The padding allocator when the sink has one, else the default.
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;

private:
    CRecordSink* sink_;
};

class CRecordSink : public CBaseFilter {
public:
    CRecordSink();
    ~CRecordSink() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
    CRecordPin* Pin() const { return pin_; }

    // Delivery is synchronous on the pushing thread, so no lock is needed.
    std::vector<Received> samples;
    // Set before connecting: the sink's allocator pads rows to this type.
    ComPtr<IMemAllocator> padding;

private:
    CRecordPin* pin_;
};
