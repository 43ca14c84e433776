#include "CKeepingGrabber.h"
#include "common/HResult.h"
#include <cstring>
#include <algorithm>
#include <new>

extern "C" const CLSID CLSID_SampleGrabber;

namespace stilltest {

CKeepingGrabber::CKeepingGrabber() : CTransformFilter("Keeping grabber", nullptr, CLSID_SampleGrabber) {}

STDMETHODIMP CKeepingGrabber::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ISampleGrabber) return GetInterface(static_cast<ISampleGrabber*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CKeepingGrabber::CheckInputType(const CMediaType* in)
{
    AutoLock lock(m_GrabLock);
    if (m_Wanted.majortype != GUID_NULL && m_Wanted.majortype != in->majortype)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_Wanted.subtype != GUID_NULL && m_Wanted.subtype != in->subtype) return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_Wanted.formattype != GUID_NULL && m_Wanted.formattype != in->formattype)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CKeepingGrabber::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CKeepingGrabber::GetMediaType(int position, CMediaType* out)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *out = InputPin()->CurrentMediaType();
    return S_OK;
}

HRESULT CKeepingGrabber::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    const CMediaType& in = InputPin()->CurrentMediaType();
    const VIDEOINFOHEADER* vih = in.VideoInfo();
    props->cBuffers = std::max(props->cBuffers, 1L);
    props->cbBuffer =
        std::max<long>(props->cbBuffer, vih ? long(vih->bmiHeader.biSizeImage) : long(in.lSampleSize));
    if (props->cbBuffer <= 0) props->cbBuffer = 1 << 22;
    if (props->cbAlign <= 0) props->cbAlign = 1;
    ALLOCATOR_PROPERTIES got = {};
    RETURN_IF_FAILED(allocator->SetProperties(props, &got));
    return got.cbBuffer >= props->cbBuffer ? S_OK : E_FAIL;
}

HRESULT CKeepingGrabber::Transform(IMediaSample* in, IMediaSample* out)
{
    BYTE *from = nullptr, *to = nullptr;
    RETURN_IF_FAILED(in->GetPointer(&from));
    RETURN_IF_FAILED(out->GetPointer(&to));
    const long length = in->GetActualDataLength();
    if (length < 0 || length > out->GetSize()) return E_FAIL;
    memcpy(to, from, size_t(length));
    RETURN_IF_FAILED(out->SetActualDataLength(length));
    ComPtr<ISampleGrabberCB> callback;
    {
        AutoLock lock(m_GrabLock);
        if (m_bBuffering) m_Kept.assign(from, from + length);
        callback = m_pCallback;
    }
    if (callback) Ignore(callback->SampleCB(0, in));
    return S_OK;
}

STDMETHODIMP CKeepingGrabber::SetOneShot(BOOL)
{
    return S_OK;
}

STDMETHODIMP CKeepingGrabber::SetMediaType(const AM_MEDIA_TYPE* type)
{
    RETURN_HR_IF(E_POINTER, !type);
    AutoLock lock(m_GrabLock);
    m_Wanted = CMediaType();
    m_Wanted.majortype = type->majortype;
    m_Wanted.subtype = type->subtype;
    m_Wanted.formattype = type->formattype;
    return S_OK;
}

STDMETHODIMP CKeepingGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type)
{
    RETURN_HR_IF(E_POINTER, !type);
    if (!InputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &InputPin()->CurrentMediaType());
}

// Keeps what it has: only later samples change the buffer.
STDMETHODIMP CKeepingGrabber::SetBufferSamples(BOOL buffer)
{
    AutoLock lock(m_GrabLock);
    m_bBuffering = buffer != FALSE;
    return S_OK;
}

STDMETHODIMP CKeepingGrabber::GetCurrentBuffer(long* size, long* buffer)
{
    RETURN_HR_IF(E_POINTER, !size);
    AutoLock lock(m_GrabLock);
    if (m_Kept.empty()) return VFW_E_WRONG_STATE;
    if (!buffer) {
        *size = long(m_Kept.size());
        return S_OK;
    }
    const long n = std::min(*size, long(m_Kept.size()));
    memcpy(buffer, m_Kept.data(), size_t(n));
    *size = n;
    return S_OK;
}

STDMETHODIMP CKeepingGrabber::GetCurrentSample(IMediaSample**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CKeepingGrabber::SetCallback(ISampleGrabberCB* callback, long which)
{
    RETURN_HR_IF(E_INVALIDARG, which != 0);
    AutoLock lock(m_GrabLock);
    m_pCallback = ComPtr<ISampleGrabberCB>(callback);
    return S_OK;
}

namespace {

class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv =
            riid == IID_IUnknown || riid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* grabber = new (std::nothrow) CKeepingGrabber();
        RETURN_IF_NULL_ALLOC(grabber);
        grabber->NonDelegatingAddRef();
        const HRESULT hr = grabber->NonDelegatingQueryInterface(riid, ppv);
        grabber->NonDelegatingRelease();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory TheFactory;
DWORD Cookie = 0;

}  // namespace

bool CKeepingGrabber::RegisterInProcess()
{
    return SUCCEEDED(CoRegisterClassObject(CLSID_SampleGrabber, &TheFactory, CLSCTX_INPROC_SERVER,
                                           REGCLS_MULTIPLEUSE, &Cookie));
}

void CKeepingGrabber::UnregisterInProcess()
{
    if (Cookie) Ignore(CoRevokeClassObject(Cookie));
    Cookie = 0;
}

}  // namespace stilltest
