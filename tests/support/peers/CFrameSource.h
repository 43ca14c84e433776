// A push source (CSource) with one CFrameStream pin, "Capture"; more can be added
// while it runs, to test how pins are enumerated.
#pragma once
#include "CFrameStream.h"

namespace peers {

class CFrameSource : public CSource {
public:
    static const CLSID ClassId;

    // Offers type and makes its own frames. clsid: what GetClassID answers (for a
    // test that registers the source in a factory table).
    explicit CFrameSource(const CMediaType& type, REFCLSID clsid = ClassId);
    // Offers type and sends frames, then end of stream.
    CFrameSource(const CMediaType& type, std::vector<PushedFrame> frames);
    CFrameStream* Stream() const { return m_pStream; }
    // A pin of the same type that makes its own frames.
    CFrameStream* AddStream(LPCWSTR name);

private:
    const CMediaType m_Type;
    CFrameStream* m_pStream;
};

}  // namespace peers
