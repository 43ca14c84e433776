// Small filters of the test: a paced UYVY push source, transforms that deliver
// one, two or every other sample per input, and a sink that records what arrives.
#pragma once
#include "Streaming.h"
#include <atomic>
#include <vector>

// {6B1F3C52-0D8E-4C55-9A61-3E0F5E2A7B01} .. 04: identities of the test filters only.
extern const CLSID CLSID_TestSource;
extern const CLSID CLSID_TestTransform;
extern const CLSID CLSID_TestSink;

constexpr LONG kWidth = 64;
constexpr LONG kHeight = 32;
constexpr REFERENCE_TIME kFrameTime = 100000;   // 10 ms in 100-ns units

// Streaming threads of test sources alive now (OnThreadStart .. OnThreadStop).
extern std::atomic<int> g_liveStreamThreads;

CMediaType UyvyType(LONG width = kWidth, LONG height = kHeight);

class CTestStream : public CSourceStream {
public:
    CTestStream(HRESULT* phr, CSource* filter, LPCWSTR name);
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStart() override;
    HRESULT OnThreadStop() override;

    // Frames before end of stream; 0: endless. Set while stopped.
    int frameLimit = 0;
    // Picture size offered; set before connecting.
    LONG width = kWidth, height = kHeight;
    DWORD pacingMs = 1;
    std::atomic<int> filled{0};

private:
    int frame_ = 0;                 // streaming thread only
};

class CTestSource : public CSource {
public:
    CTestSource();
    CTestStream* Stream() const { return stream_; }
    CTestStream* AddStream(LPCWSTR name);   // a pin added at run time
private:
    CTestStream* stream_;
};

// outputsPerInput: 1 (Transform per sample), 2 (Receive delivers two halves of the
// input's time span) or 0 (every other input dropped through Transform's S_FALSE).
class CTestTransform : public CTransformFilter {
public:
    explicit CTestTransform(int outputsPerInput = 1);
    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT Receive(IMediaSample* in) override;
    HRESULT StartStreaming() override { ++starts; return S_OK; }
    HRESULT StopStreaming() override { ++stops; return S_OK; }

    std::atomic<int> starts{0}, stops{0};
    std::atomic<int> received{0};

private:
    const int outputsPerInput_;
};

struct ReceivedSample {
    REFERENCE_TIME start, stop;
    bool sync, discontinuity;
    BYTE first;
    long length;
};

class CTestSink;

class CTestSinkPin : public CBaseInputPin {
public:
    CTestSinkPin(CTestSink* sink, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
private:
    CTestSink* sink_;
};

class CTestSink : public CBaseFilter {
public:
    CTestSink();
    ~CTestSink() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
    CTestSinkPin* Pin() const { return pin_; }

    std::vector<ReceivedSample> Samples();
    int Count();
    void Clear();
    std::atomic<int> endOfStreams{0};
    std::atomic<int> flushes{0};

private:
    friend class CTestSinkPin;
    CritSec samplesLock_;                    // guards samples_ (streaming thread vs test)
    std::vector<ReceivedSample> samples_;
    CTestSinkPin* pin_;
};
