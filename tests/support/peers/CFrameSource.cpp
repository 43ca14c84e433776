#include "CFrameSource.h"

namespace peers {

const CLSID CFrameSource::ClassId = {
    0x6c1d2e40, 0x51a7, 0x4d5e, {0x9a, 0x01, 0x3b, 0x7e, 0x10, 0x22, 0x51, 0x01}};

// CSource owns and deletes the pins it is given.
CFrameSource::CFrameSource(const CMediaType& type, REFCLSID clsid)
    : CSource("Frame source", nullptr, clsid), m_Type(type)
{
    HRESULT hr = S_OK;
    m_pStream = new CFrameStream(&hr, this, L"Capture", type);
}

CFrameSource::CFrameSource(const CMediaType& type, std::vector<PushedFrame> frames)
    : CSource("Frame source", nullptr, ClassId), m_Type(type)
{
    HRESULT hr = S_OK;
    m_pStream = new CFrameStream(&hr, this, L"Capture", type, std::move(frames));
}

CFrameStream* CFrameSource::AddStream(LPCWSTR name)
{
    HRESULT hr = S_OK;
    return new CFrameStream(&hr, this, name, m_Type);
}

}  // namespace peers
