#include "CSyntheticSource.h"

// {6B1F3C52-0D8E-4C55-9A61-3E0F5E2A7B21}: identity of this test filter only.
static const CLSID CLSID_SyntheticSource = {
    0x6b1f3c52, 0x0d8e, 0x4c55, {0x9a, 0x61, 0x3e, 0x0f, 0x5e, 0x2a, 0x7b, 0x21}};

CSyntheticSource::CSyntheticSource() : CSource("synthetic source", nullptr, CLSID_SyntheticSource) {}

CSyntheticVideo* CSyntheticSource::AddVideo(const VideoShape& shape, int frames)
{
    HRESULT hr = S_OK;
    return new CSyntheticVideo(&hr, this, shape, frames);  // the pin adds itself; the filter deletes it
}

CSyntheticAudio* CSyntheticSource::AddAudio(const AudioShape& shape, int buffers)
{
    HRESULT hr = S_OK;
    return new CSyntheticAudio(&hr, this, shape, buffers);
}
