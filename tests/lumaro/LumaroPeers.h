// Peers for driving the Lumaro filter through the filter graph manager: a source
// whose test thread pushes crafted samples one at a time (delivery runs through
// the filter synchronously), and a sink that keeps every sample it receives.
#pragma once
#include "Streaming.h"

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

class CRecordPin : public CBaseInputPin {
public:
    CRecordPin(CRecordSink* sink, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override { return S_OK; }
    STDMETHODIMP Receive(IMediaSample* sample) override;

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

private:
    CRecordPin* pin_;
};
