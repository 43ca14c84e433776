// CMediaType: an AM_MEDIA_TYPE value that owns its format block (task memory) and
// its pUnk, with copy, comparison and VIDEOINFOHEADER helpers.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <uuids.h>
#include <vfwmsgs.h>

class CMediaType : public AM_MEDIA_TYPE {
public:
    // All GUIDs GUID_NULL, no format, bFixedSizeSamples TRUE, lSampleSize 0.
    CMediaType();
    // Copies. When the format block cannot be allocated the copy is left with no
    // format (cbFormat 0); use Set to see that failure as E_OUTOFMEMORY.
    CMediaType(const AM_MEDIA_TYPE& mt);
    CMediaType(const CMediaType& mt);
    CMediaType(CMediaType&& mt) noexcept;
    ~CMediaType();
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    CMediaType& operator=(const CMediaType& mt);
    CMediaType& operator=(CMediaType&& mt) noexcept;

    // Major type, subtype, format type and the format bytes are equal.
    bool operator==(const CMediaType& mt) const;
    bool operator!=(const CMediaType& mt) const { return !(*this == mt); }

    HRESULT Set(const AM_MEDIA_TYPE& mt);
    // Back to the state of the default constructor.
    void Reset();

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    void SetType(const GUID* type) { majortype = *type; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    void SetSampleSize(ULONG size);  // also sets bFixedSizeSamples (size != 0)
    void SetVariableSize()
    {
        bFixedSizeSamples = FALSE;
        lSampleSize = 0;
    }
    void SetTemporalCompression(BOOL on) { bTemporalCompression = on; }
    // lSampleSize for fixed-size samples, else 0.
    ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block by a copy of size bytes at format (null: zeroed).
    HRESULT SetFormat(const BYTE* format, ULONG size);
    // A zeroed format block of size bytes, or null when out of memory.
    BYTE* AllocFormatBuffer(ULONG size);
    void ResetFormatBuffer();

    // majortype is not GUID_NULL.
    bool IsValid() const;
    // Any of majortype, subtype, formattype is GUID_NULL.
    bool IsPartialType() const;
    // Every non-null GUID of partial equals this type's (a format block of partial,
    // when its formattype is given, must match too).
    bool MatchesPartial(const CMediaType* partial) const;

    // The VIDEOINFOHEADER when formattype is FORMAT_VideoInfo and the block is big
    // enough to hold one; otherwise null.
    VIDEOINFOHEADER* VideoInfo() const;
    // Makes a complete uncompressed video type: MEDIATYPE_Video, subtype,
    // FORMAT_VideoInfo with biWidth width, biHeight height, biBitCount bitCount,
    // biCompression fourcc (BI_RGB for RGB), biSizeImage and lSampleSize for rows
    // padded to 4 bytes, AvgTimePerFrame in 100-ns units.
    HRESULT SetVideoInfo(const GUID& subtype, LONG width, LONG height, WORD bitCount, DWORD fourcc,
                         REFERENCE_TIME avgTimePerFrame);
};

// Copies src into dst (which holds nothing to free): format block and pUnk too.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A task-memory copy of src, to be freed with DeleteMediaType (common/Owners.h).
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);
