// "Stand-in UYVY repacker": a converter of the kind a machine's codecs bring,
// UYVY in and the same bytes out under the repacked subtype, for the graph
// manager to find when a compressor takes only that subtype.
#pragma once
#include "Streaming.h"

class CRepackFilter : public CTransformFilter {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    explicit CRepackFilter(IUnknown* outer);

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
};
