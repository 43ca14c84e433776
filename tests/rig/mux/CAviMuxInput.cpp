/*
 * Judges the formats a source offers, hands accepted samples to the mux, and turns the connected
 * media type into the stream description for the AVI file. BitmapOf and WaveOf check the format
 * block before its fields are used, both while a connection is negotiated and later, when the
 * stored type m_mt is read again. Connection, samples and end of stream go through the base pin
 * first and reach the mux only if the base did not refuse them.
 */
#include "CAviMuxInput.h"
#include "CAviMux.h"
#include "common/VideoFormat.h"

#include <dvdmedia.h>
#include <mmreg.h>
#include <cstddef>
#include <cstdlib>

namespace {

// The BITMAPINFOHEADER of a video type and the bytes from it to the end of the
// format block (palette, masks or codec data included); null when too short.
const BITMAPINFOHEADER* BitmapOf(const CMediaType& mt, ULONG* bytes)
{
    size_t offset = 0;
    // The size test covers the whole structure, so a non-null result has at least a full
    // BITMAPINFOHEADER behind it and the subtraction below can't wrap.
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        offset = offsetof(VIDEOINFOHEADER, bmiHeader);
    else if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        offset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    else
        return nullptr;
    if (!mt.pbFormat) return nullptr;
    *bytes = mt.cbFormat - ULONG(offset);
    return reinterpret_cast<const BITMAPINFOHEADER*>(mt.pbFormat + offset);
}

// Call it only after BitmapOf has returned non-null for the same type: the format block is read
// here without checks, and whatever is not FORMAT_VideoInfo is taken as VIDEOINFOHEADER2.
REFERENCE_TIME FrameTimeOf(const CMediaType& mt)
{
    if (mt.formattype == FORMAT_VideoInfo)
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    return reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame;
}

const WAVEFORMATEX* WaveOf(const CMediaType& mt)
{
    if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMAT))
        return nullptr;
    auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    // Describe uses nBlockAlign as time scale and sample size, and CAviFile divides by both, so a
    // zero must be refused here.
    if (!wf->nBlockAlign || !wf->nAvgBytesPerSec || !wf->nSamplesPerSec || !wf->nChannels) return nullptr;
    // cbSize exists only in a full WAVEFORMATEX, so it is read only when the block is that long;
    // the extra bytes it promises must lie inside the block.
    if (mt.cbFormat >= sizeof(WAVEFORMATEX) && mt.cbFormat < sizeof(WAVEFORMATEX) + wf->cbSize)
        return nullptr;
    return wf;
}

// The stream's time base from 100-ns frame times: the NTSC family as n/1001, whole
// rates as n/1, anything else in 100-ns units.
void VideoRate(REFERENCE_TIME frameTime, uint32_t* rate, uint32_t* scale)
{
    // A missing frame time becomes 333667, which the next test turns into 30000/1001.
    if (frameTime <= 0) frameTime = 333667;
    const double t = double(frameTime);
    uint32_t ntsc = uint32_t(1001e7 / t + 0.5);
    // The rate must be a multiple of 1000 and reproduce the frame time to within one unit. 333667
    // gives 30000 and passes; 400000 gives 25025, fails the multiple test and becomes 25/1 below.
    if (ntsc && std::abs(1001e7 / ntsc - t) < 1.0 && ntsc % 1000 == 0) {
        *rate = ntsc;
        *scale = 1001;
        return;
    }
    uint32_t whole = uint32_t(1e7 / t + 0.5);
    // 416667 gives 24, and 1e7/24 is within one unit of it, so the result is 24/1.
    if (whole && std::abs(1e7 / whole - t) < 1.0) {
        *rate = whole;
        *scale = 1;
        return;
    }
    *rate = 10000000;
    *scale = uint32_t(frameTime);
}

}  // namespace

CAviMuxInput::CAviMuxInput(CAviMux* mux, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin("AVI Mux input", mux, phr, name), m_pMux(mux)
{}

HRESULT CAviMuxInput::CheckMediaType(const CMediaType* mt)
{
    if (!mt) return E_POINTER;
    ULONG bytes = 0;
    if (mt->majortype == MEDIATYPE_Video) {
        const BITMAPINFOHEADER* bmi = BitmapOf(*mt, &bytes);
        return bmi && bytes >= sizeof(BITMAPINFOHEADER) && bmi->biWidth > 0 && bmi->biHeight != 0
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (mt->majortype == MEDIATYPE_Audio) return WaveOf(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviMuxInput::CompleteConnect(IPin* receivePin)
{
    RETURN_IF_FAILED(CBaseInputPin::CompleteConnect(receivePin));
    m_pMux->InputConnected();
    return S_OK;
}

STDMETHODIMP CAviMuxInput::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Success codes other than S_OK also end here, so such a sample is not written.
    if (hr != S_OK) return hr;
    return m_pMux->WriteSample(this, sample);
}

STDMETHODIMP CAviMuxInput::EndOfStream()
{
    RETURN_IF_FAILED(CBaseInputPin::EndOfStream());
    m_pMux->InputEnded();
    return S_OK;
}

bool CAviMuxInput::AlwaysKey() const
{
    if (m_mt.majortype != MEDIATYPE_Video) return true;
    ULONG bytes = 0;
    const BITMAPINFOHEADER* bmi = BitmapOf(m_mt, &bytes);
    // A type without a readable bitmap header makes no key frame promise.
    if (!bmi) return false;
    switch (bmi->biCompression) {
    case BI_RGB:
    case BI_BITFIELDS:
    case video::FourccUyvy:
    case video::FourccYuy2:
    case video::FourccHdyc:
    case video::Fourcc('Y', 'V', '1', '2'):
    case video::Fourcc('I', '4', '2', '0'):
    case video::Fourcc('N', 'V', '1', '2'):
        return true;
    default:
        return false;
    }
}

REFERENCE_TIME CAviMuxInput::FrameTime() const
{
    ULONG bytes = 0;
    // The BitmapOf test also guards FrameTimeOf, which reads the format block unchecked.
    if (m_mt.majortype != MEDIATYPE_Video || !BitmapOf(m_mt, &bytes)) return 0;
    return FrameTimeOf(m_mt);
}

// Needs a connected pin: m_mt must have passed CheckMediaType, because the audio branch uses the
// result of WaveOf without a null test.
AviStreamDesc CAviMuxInput::Describe() const
{
    AviStreamDesc d;
    ULONG bytes = 0;
    if (const BITMAPINFOHEADER* bmi = BitmapOf(m_mt, &bytes)) {
        d.video = true;
        d.handler = bmi->biCompression;
        VideoRate(FrameTimeOf(m_mt), &d.rate, &d.scale);
        d.sampleSize = 0;
        d.width = bmi->biWidth;
        // A negative height marks a top-down bitmap. The description gets the plain size, while
        // the copied format keeps the sign.
        d.height = std::abs(bmi->biHeight);
        auto* from = reinterpret_cast<const uint8_t*>(bmi);
        d.format.assign(from, from + bytes);
        return d;
    }
    const WAVEFORMATEX* wf = WaveOf(m_mt);
    d.video = false;
    d.handler = 0;
    // Audio counts in blocks: 48 kHz 16-bit stereo has scale 4 and rate 192000, thus 48000 blocks
    // a second.
    d.scale = wf->nBlockAlign;
    d.rate = wf->nAvgBytesPerSec;
    d.sampleSize = wf->nBlockAlign;
    // A WAVEFORMATEX and its extra bytes; a bare WAVEFORMAT/PCMWAVEFORMAT gets cbSize 0.
    auto* from = reinterpret_cast<const uint8_t*>(wf);
    // Bytes past cbSize are left out; WaveOf has made sure that those up to it are present.
    size_t size = m_mt.cbFormat >= sizeof(WAVEFORMATEX) ? sizeof(WAVEFORMATEX) + wf->cbSize : m_mt.cbFormat;
    d.format.assign(from, from + size);
    if (d.format.size() < sizeof(WAVEFORMATEX)) d.format.resize(sizeof(WAVEFORMATEX), 0);
    return d;
}
