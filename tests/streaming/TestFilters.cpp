#include "TestFilters.h"
#include <cstring>

const CLSID CLSID_TestSource = {0x6b1f3c52, 0x0d8e, 0x4c55, {0x9a, 0x61, 0x3e, 0x0f, 0x5e, 0x2a, 0x7b, 0x01}};
const CLSID CLSID_TestTransform = {
    0x6b1f3c52, 0x0d8e, 0x4c55, {0x9a, 0x61, 0x3e, 0x0f, 0x5e, 0x2a, 0x7b, 0x02}};
const CLSID CLSID_TestSink = {0x6b1f3c52, 0x0d8e, 0x4c55, {0x9a, 0x61, 0x3e, 0x0f, 0x5e, 0x2a, 0x7b, 0x03}};

CMediaType TestType(LONG width, LONG height)
{
    return peers::UyvyType(width, height, FrameTime);
}

// Transform

CTestTransform::CTestTransform(int outputsPerInput)
    : CTransformFilter("Test transform", nullptr, CLSID_TestTransform), m_OutputsPerInput(outputsPerInput)
{}

HRESULT CTestTransform::CheckInputType(const CMediaType* in)
{
    return *in->Type() == MEDIATYPE_Video && *in->Subtype() == MEDIASUBTYPE_UYVY && in->VideoInfo()
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestTransform::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestTransform::GetMediaType(int position, CMediaType* out)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *out = InputPin()->CurrentMediaType();
    return S_OK;
}

HRESULT CTestTransform::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    props->cBuffers = 2;
    props->cbBuffer = static_cast<long>(OutputPin()->CurrentMediaType().GetSampleSize());
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = allocator->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTestTransform::Transform(IMediaSample* in, IMediaSample* out)
{
    const int n = ++m_Received;
    m_bDroppedLast = m_OutputsPerInput == 0 && n % 2 == 0;
    if (m_bDroppedLast) return S_FALSE;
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

HRESULT CTestTransform::Receive(IMediaSample* in)
{
    if (m_OutputsPerInput != 2) {
        m_bDroppedLast = false;
        const HRESULT hr = CTransformFilter::Receive(in);
        if (hr == S_OK) ++(m_bDroppedLast ? m_Dropped : m_Delivered);
        return hr;
    }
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
        if (hr == S_OK) ++m_Delivered;
        out->Release();
        if (hr != S_OK) return hr;
    }
    return S_OK;
}
