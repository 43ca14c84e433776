#include "TestFilters.h"
#include "common/VideoFormat.h"
#include <cstring>

const CLSID CLSID_TestSource = {0x6b1f3c52, 0x0d8e, 0x4c55, {0x9a, 0x61, 0x3e, 0x0f, 0x5e, 0x2a, 0x7b, 0x01}};
const CLSID CLSID_TestTransform = {0x6b1f3c52, 0x0d8e, 0x4c55, {0x9a, 0x61, 0x3e, 0x0f, 0x5e, 0x2a, 0x7b, 0x02}};
const CLSID CLSID_TestSink = {0x6b1f3c52, 0x0d8e, 0x4c55, {0x9a, 0x61, 0x3e, 0x0f, 0x5e, 0x2a, 0x7b, 0x03}};

std::atomic<int> g_liveStreamThreads{0};

CMediaType UyvyType(LONG width, LONG height) {
    CMediaType mt;
    mt.SetVideoInfo(MEDIASUBTYPE_UYVY, width, height, 16, video::FourccUyvy, kFrameTime);
    return mt;
}

// Source

CTestStream::CTestStream(HRESULT* phr, CSource* filter, LPCWSTR name)
    : CSourceStream("Test stream", phr, filter, name) {}

HRESULT CTestStream::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = UyvyType(width, height);
    return S_OK;
}

HRESULT CTestStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
    props->cBuffers = 3;
    props->cbBuffer = static_cast<long>(m_mt.GetSampleSize());
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = allocator->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTestStream::OnThreadStart() {
    frame_ = 0;
    ++g_liveStreamThreads;
    return S_OK;
}

HRESULT CTestStream::OnThreadStop() {
    --g_liveStreamThreads;
    return S_OK;
}

HRESULT CTestStream::FillBuffer(IMediaSample* sample) {
    if (frameLimit > 0 && frame_ >= frameLimit) return S_FALSE;
    if (WaitForStop(pacingMs)) return S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const long size = sample->GetSize();
    std::memset(data, 0x80, size);
    data[0] = static_cast<BYTE>(frame_);
    sample->SetActualDataLength(size);
    REFERENCE_TIME start = frame_ * kFrameTime, stop = start + kFrameTime;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(frame_ == 0);
    ++frame_;
    ++filled;
    return S_OK;
}

CTestSource::CTestSource() : CSource("Test source", nullptr, CLSID_TestSource) {
    HRESULT hr = S_OK;
    stream_ = new CTestStream(&hr, this, L"Capture");
}

CTestStream* CTestSource::AddStream(LPCWSTR name) {
    HRESULT hr = S_OK;
    return new CTestStream(&hr, this, name);
}

// Transform

CTestTransform::CTestTransform(int outputsPerInput)
    : CTransformFilter("Test transform", nullptr, CLSID_TestTransform),
      outputsPerInput_(outputsPerInput) {}

HRESULT CTestTransform::CheckInputType(const CMediaType* in) {
    return *in->Type() == MEDIATYPE_Video && *in->Subtype() == MEDIASUBTYPE_UYVY && in->VideoInfo()
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestTransform::CheckTransform(const CMediaType* in, const CMediaType* out) {
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestTransform::GetMediaType(int position, CMediaType* out) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *out = InputPin()->CurrentMediaType();
    return S_OK;
}

HRESULT CTestTransform::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
    props->cBuffers = 2;
    props->cbBuffer = static_cast<long>(OutputPin()->CurrentMediaType().GetSampleSize());
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = allocator->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTestTransform::Transform(IMediaSample* in, IMediaSample* out) {
    const int n = ++received;
    if (outputsPerInput_ == 0 && n % 2 == 0) return S_FALSE;
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    const long len = in->GetActualDataLength();
    if (len > out->GetSize()) return E_FAIL;
    std::memcpy(dst, src, len);
    dst[0] = static_cast<BYTE>(~src[0]);
    out->SetActualDataLength(len);
    return S_OK;
}

HRESULT CTestTransform::Receive(IMediaSample* in) {
    if (outputsPerInput_ != 2) return CTransformFilter::Receive(in);
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = in->GetTime(&start, &stop) == S_OK;
    const REFERENCE_TIME mid = start + (stop - start) / 2;
    for (int half = 0; half < 2; ++half) {
        IMediaSample* out = nullptr;
        HRESULT hr = InitializeOutputSample(in, &out);
        if (FAILED(hr)) return hr;
        hr = Transform(in, out);
        if (timed) {
            REFERENCE_TIME s = half ? mid : start, e = half ? stop : mid;
            out->SetTime(&s, &e);
        }
        if (half == 1) out->SetDiscontinuity(FALSE);
        if (hr == S_OK) hr = Deliver(out);
        out->Release();
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

// Sink

CTestSinkPin::CTestSinkPin(CTestSink* sink, HRESULT* phr)
    : CBaseInputPin("Test sink pin", sink, phr, L"In"), sink_(sink) {}

HRESULT CTestSinkPin::CheckMediaType(const CMediaType* mt) {
    return *mt->Type() == MEDIATYPE_Video && *mt->Subtype() == MEDIASUBTYPE_UYVY
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSinkPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    ReceivedSample r = {};
    HRESULT timeHr = sample->GetTime(&r.start, &r.stop);
    if (timeHr != S_OK) r.start = r.stop = -1;
    r.sync = sample->IsSyncPoint() == S_OK;
    r.discontinuity = sample->IsDiscontinuity() == S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    r.first = data ? data[0] : 0;
    r.length = sample->GetActualDataLength();
    AutoLock lock(sink_->samplesLock_);
    sink_->samples_.push_back(r);
    return S_OK;
}

HRESULT CTestSinkPin::EndOfStream() {
    HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr == S_OK) ++sink_->endOfStreams;
    return hr;
}

HRESULT CTestSinkPin::BeginFlush() {
    ++sink_->flushes;
    return CBaseInputPin::BeginFlush();
}

HRESULT CTestSinkPin::EndFlush() { return CBaseInputPin::EndFlush(); }

CTestSink::CTestSink() : CBaseFilter("Test sink", nullptr, CLSID_TestSink) {
    HRESULT hr = S_OK;
    pin_ = new CTestSinkPin(this, &hr);
}

CTestSink::~CTestSink() { delete pin_; }

std::vector<ReceivedSample> CTestSink::Samples() {
    AutoLock lock(samplesLock_);
    return samples_;
}

int CTestSink::Count() {
    AutoLock lock(samplesLock_);
    return static_cast<int>(samples_.size());
}

void CTestSink::Clear() {
    AutoLock lock(samplesLock_);
    samples_.clear();
}
