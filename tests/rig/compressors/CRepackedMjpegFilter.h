// "Stand-in Motion JPEG (repacked input)": the Motion JPEG compressor for a
// codec that takes one input format only, one that the board and the graph's
// own decompressors never give; a converter must be found for it.
#pragma once
#include "CMjpegFilter.h"

class CRepackedMjpegFilter : public CMjpegFilter {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    explicit CRepackedMjpegFilter(IUnknown* outer);

    HRESULT CheckInputType(const CMediaType* in) override;
};
