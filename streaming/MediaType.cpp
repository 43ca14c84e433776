/*
 * Manages the two resources an AM_MEDIA_TYPE carries, its format block and its pUnk reference.
 * CopyMediaType is the one deep copy, and the copying constructors, assignments and
 * CreateMediaType all rest on it; moves pass the pointers on and blank the source. Format blocks
 * made here are task memory and are replaced through AllocFormatBuffer, which keeps pbFormat and
 * cbFormat in step.
 */
#include "MediaType.h"
#include "../common/HResult.h"
#include "../common/Owners.h"
#include "../common/VideoFormat.h"
#include <cstring>
#include <cstdlib>

namespace {

// Overwrites without freeing, so the type must be new, already freed or have had its pointers
// moved elsewhere.
void ZeroType(AM_MEDIA_TYPE& mt)
{
    std::memset(&mt, 0, sizeof mt);
    mt.bFixedSizeSamples = TRUE;
}

}  // namespace

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src)
{
    if (!dst || !src) return E_POINTER;
    *dst = *src;
    // The struct assignment borrowed the source's block; forget it before allocating, so that a
    // failure cannot leave two owners. A source with a size but a null block ends up with size 0.
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
    if (src->cbFormat != 0 && src->pbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (!dst->pbFormat) {
            // No reference was added yet, so keeping the pointer would make a later free release
            // one that was never taken.
            dst->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
        dst->cbFormat = src->cbFormat;
    }
    if (dst->pUnk) dst->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src)
{
    if (!src) return nullptr;
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt) return nullptr;
    if (FAILED(CopyMediaType(mt, src))) {
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}

CMediaType::CMediaType()
{
    ZeroType(*this);
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt)
{
    ZeroType(*this);
    Ignore(Set(mt));
}

CMediaType::CMediaType(const CMediaType& mt) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(mt)) {}

CMediaType::CMediaType(CMediaType&& mt) noexcept
{
    *static_cast<AM_MEDIA_TYPE*>(this) = mt;
    // The source's destructor still runs; blanking it keeps it from freeing what now belongs here.
    ZeroType(mt);
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt)
{
    Ignore(Set(mt));
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& mt)
{
    return *this = static_cast<const AM_MEDIA_TYPE&>(mt);
}

CMediaType& CMediaType::operator=(CMediaType&& mt) noexcept
{
    if (this != &mt) {
        FreeMediaType(*this);
        *static_cast<AM_MEDIA_TYPE*>(this) = mt;
        ZeroType(mt);
    }
    return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt)
{
    if (&mt == this) return S_OK;
    AM_MEDIA_TYPE copy;
    // Copy before freeing, because mt may be a plain struct that shares this object's block or
    // pUnk. The local copy has no destructor, so assigning it below hands over ownership.
    HRESULT hr = CopyMediaType(&copy, &mt);
    FreeMediaType(*this);
    if (FAILED(hr)) {
        // Keep the GUIDs and sizes; the type simply has no format block.
        *static_cast<AM_MEDIA_TYPE*>(this) = copy;
        return hr;
    }
    *static_cast<AM_MEDIA_TYPE*>(this) = copy;
    return S_OK;
}

void CMediaType::Reset()
{
    FreeMediaType(*this);
    ZeroType(*this);
}

bool CMediaType::operator==(const CMediaType& mt) const
{
    // pUnk, the sample size and the flags take no part in the comparison. An empty format skips
    // memcmp, as both pointers may be null.
    return majortype == mt.majortype && subtype == mt.subtype && formattype == mt.formattype &&
           cbFormat == mt.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, mt.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG size)
{
    lSampleSize = size;
    bFixedSizeSamples = size != 0;
}

HRESULT CMediaType::SetFormat(const BYTE* format, ULONG size)
{
    // The old block is freed first, so format must not point into it, and a failed allocation
    // leaves the type with no format.
    BYTE* block = AllocFormatBuffer(size);
    if (size != 0 && !block) return E_OUTOFMEMORY;
    if (format && size) std::memcpy(block, format, size);
    return S_OK;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG size)
{
    ResetFormatBuffer();
    if (size == 0) return nullptr;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!block) return nullptr;
    std::memset(block, 0, size);
    pbFormat = block;
    cbFormat = size;
    return block;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat) CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

bool CMediaType::IsValid() const
{
    return majortype != GUID_NULL;
}

bool CMediaType::IsPartialType() const
{
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const
{
    if (partial->majortype != GUID_NULL && partial->majortype != majortype) return false;
    if (partial->subtype != GUID_NULL && partial->subtype != subtype) return false;
    if (partial->formattype != GUID_NULL) {
        if (partial->formattype != formattype) return false;
        // A partial type that names a format but brings no block accepts any block of that format.
        // Sizes are compared first so that memcmp stays inside both blocks.
        if (partial->cbFormat != 0) {
            if (partial->cbFormat != cbFormat) return false;
            if (std::memcmp(partial->pbFormat, pbFormat, cbFormat) != 0) return false;
        }
    }
    return true;
}

VIDEOINFOHEADER* CMediaType::VideoInfo() const
{
    // A longer block passes, since colour masks or a palette may follow the header.
    if (formattype != FORMAT_VideoInfo || !pbFormat || cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return reinterpret_cast<VIDEOINFOHEADER*>(pbFormat);
}

HRESULT CMediaType::SetVideoInfo(const GUID& sub, LONG width, LONG height, WORD bitCount, DWORD fourcc,
                                 REFERENCE_TIME avgTimePerFrame)
{
    if (width <= 0 || height == 0 || bitCount == 0) return E_INVALIDARG;
    // Rows are padded to 4 bytes: width 101 at 24 bits is 303 bytes, padded to 304, and height 50
    // makes 15200. A negative height, meaning a top-down image, gives the same size.
    const ULONGLONG stride = video::DibRowBytes(width, bitCount);
    const ULONGLONG size = stride * static_cast<ULONGLONG>(std::llabs(height));
    // The limit lets size fit the 32-bit fields it is cast to below. Up to here the type is
    // untouched; a failed allocation after Reset leaves it blank.
    if (size > 0x7fffffff) return E_INVALIDARG;
    Reset();
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    RETURN_IF_NULL_ALLOC(vih);
    majortype = MEDIATYPE_Video;
    subtype = sub;
    formattype = FORMAT_VideoInfo;
    bTemporalCompression = FALSE;
    SetSampleSize(static_cast<ULONG>(size));
    vih->AvgTimePerFrame = avgTimePerFrame;
    // Bits per frame times frames per second, in 100-ns units: 921600 bytes at 400000 per frame
    // gives 184320000. An unknown duration of 0 would divide by zero, so the rate then stays 0
    // from the zeroed block.
    if (avgTimePerFrame > 0) vih->dwBitRate = static_cast<DWORD>(size * 8 * 10000000ULL / avgTimePerFrame);
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bitCount;
    vih->bmiHeader.biCompression = fourcc;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(size);
    return S_OK;
}
