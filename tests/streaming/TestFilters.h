// The streaming tests' own filters: transforms that deliver one, two or every
// other sample per input. Sources and sinks are the shared peers (tests/support/peers).
#pragma once
#include "CFrameSource.h"
#include "CRecordingSink.h"
#include "Streaming.h"
#include <atomic>

// {6B1F3C52-0D8E-4C55-9A61-3E0F5E2A7B01} .. 04: identities in the factory tests' tables.
extern const CLSID CLSID_TestSource;
extern const CLSID CLSID_TestTransform;
extern const CLSID CLSID_TestSink;

constexpr LONG FrameWidth = 64;
constexpr LONG FrameHeight = 32;
constexpr REFERENCE_TIME FrameTime = 100000;  // 10 ms in 100-ns units

// The UYVY type the tests' sources offer.
CMediaType TestType(LONG width = FrameWidth, LONG height = FrameHeight);

// The source the factory tests create by class: a frame source of TestType()
// that answers CLSID_TestSource.
class CTestSource : public peers::CFrameSource {
public:
    CTestSource() : CFrameSource(TestType(), CLSID_TestSource) {}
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
    HRESULT StartStreaming() override
    {
        ++m_Starts;
        return S_OK;
    }
    HRESULT StopStreaming() override
    {
        ++m_Stops;
        return S_OK;
    }

    std::atomic<int> m_Starts{0}, m_Stops{0};
    std::atomic<int> m_Received{0};  // Transform calls
    // Outputs the downstream pin took (Deliver gave S_OK), and inputs dropped
    // through Transform's S_FALSE. A Stop between Transform and Deliver leaves
    // received one ahead of them.
    std::atomic<int> m_Delivered{0}, m_Dropped{0};

private:
    const int m_OutputsPerInput;
    bool m_bDroppedLast = false;  // by the last Transform (on the streaming thread)
};
