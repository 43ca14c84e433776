/*
 * Compresses UYVY pictures to JPEG within the process. The base class settles formats and buffers,
 * then calls back here for the size bound and for the pictures, and both calls go on to the
 * encoder. The property page reaches the same encoder through IStandInQuality, so a quality set
 * during streaming counts from the next frame on.
 */
#include "CMjpegFilter.h"
#include "common/HResult.h"

#include <cstdlib>
#include <new>

CUnknown* CMjpegFilter::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) CMjpegFilter(outer, hr);
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

CMjpegFilter::CMjpegFilter(IUnknown* outer, HRESULT* hr)
    : CMjpegTransform("Stand-in Motion JPEG Compressor", outer, standins::MjpegFilterClsid)
{
    Ignore(hr);
}

CMjpegFilter::CMjpegFilter(const char* name, IUnknown* outer, REFCLSID clsid)
    : CMjpegTransform(name, outer, clsid)
{}

STDMETHODIMP CMjpegFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == standins::IID_IStandInQuality)
        return GetInterface(static_cast<standins::IStandInQuality*>(this), ppv);
    return CMjpegTransform::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMjpegFilter::GetPages(CAUUID* pages)
{
    RETURN_HR_IF(E_POINTER, !pages);
    // The count stays 0 until the array exists, so a failed allocation leaves an empty list. The
    // caller frees the array with CoTaskMemFree.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    RETURN_IF_NULL_ALLOC(pages->pElems);
    pages->pElems[0] = standins::MjpegPageClsid;
    pages->cElems = 1;
    return S_OK;
}

STDMETHODIMP CMjpegFilter::GetQuality(int* quality)
{
    RETURN_HR_IF(E_POINTER, !quality);
    *quality = m_Encoder.Quality();
    return S_OK;
}

STDMETHODIMP CMjpegFilter::SetQuality(int quality)
{
    // The encoder would clamp instead: 150 would quietly become 100. Here it is refused and the
    // old quality stays.
    RETURN_HR_IF(E_INVALIDARG, quality < CMjpegEncoder::MinQuality || quality > CMjpegEncoder::MaxQuality);
    m_Encoder.SetQuality(quality);
    return S_OK;
}

size_t CMjpegFilter::Compress(const uint8_t* picture, size_t stride, const BITMAPINFOHEADER& in, uint8_t* out,
                              size_t capacity)
{
    return m_Encoder.Encode(picture, stride, in.biWidth, std::labs(in.biHeight), out, capacity);
}

size_t CMjpegFilter::MaxCompressedSize(const BITMAPINFOHEADER& in)
{
    // For 640 × 480, or 640 × -480, this is 640 * 480 * 3 + 65536 = 987136 bytes.
    return CMjpegEncoder::MaxFrameBytes(in.biWidth, std::labs(in.biHeight));
}
