/*
 * Compresses a PCM stream into IMA ADPCM inside a DirectShow transform filter. Type negotiation
 * comes first: the input type is checked, one matching output type is offered, and buffers are
 * sized from the agreed block length. StartStreaming then builds the encoder from the output
 * format, which Receive requires. Receive appends PCM to a pending queue and DeliverBlocks drains
 * it in whole blocks, stamping times from a count of encoded frames. A restart flag, set at start
 * and after a flush, makes the next Receive drop the queue and take a new time base.
 */
#include "CImaAdpcmFilter.h"
#include "CompressorIds.h"
#include "common/HResult.h"

#include <algorithm>
#include <mmreg.h>
#include <new>

namespace {

// The result points into the media type's own format block, so it lasts no longer than that block.
// Null means the format is absent, too short or of another kind.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

// The block align test rules out padded frames, which lets Receive treat the data as a plain run
// of 16-bit values.
bool IsPcm16(const WAVEFORMATEX& wfx)
{
    return wfx.wFormatTag == WAVE_FORMAT_PCM && wfx.wBitsPerSample == 16 &&
           (wfx.nChannels == 1 || wfx.nChannels == 2) && wfx.nSamplesPerSec >= 8000 &&
           wfx.nSamplesPerSec <= 96000 && wfx.nBlockAlign == 2 * wfx.nChannels;
}

}  // namespace

CUnknown* CImaAdpcmFilter::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) CImaAdpcmFilter(outer, hr);
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

CImaAdpcmFilter::CImaAdpcmFilter(IUnknown* outer, HRESULT* hr)
    : CTransformFilter("Stand-in IMA ADPCM", outer, standins::ImaAdpcmFilterClsid)
{
    Ignore(hr);
}

HRESULT CImaAdpcmFilter::CheckInputType(const CMediaType* in)
{
    RETURN_HR_IF(E_POINTER, !in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 in->majortype != MEDIATYPE_Audio || in->subtype != MEDIASUBTYPE_PCM);
    const WAVEFORMATEX* wfx = WaveFormatOf(*in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !wfx || !IsPcm16(*wfx));
    return S_OK;
}

// Block sizes other than the one GetMediaType offers pass too, as long as wSamplesPerBlock agrees
// with the encoder's own formula; otherwise the decoder would expect a different number of samples
// per block.
HRESULT CImaAdpcmFilter::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    RETURN_IF_FAILED(CheckInputType(in));
    RETURN_HR_IF(E_POINTER, !out);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 out->majortype != MEDIATYPE_Audio || out->subtype != standins::SubtypeImaAdpcm);
    // Needs no null test: CheckInputType has already accepted this format.
    const WAVEFORMATEX* win = WaveFormatOf(*in);
    const WAVEFORMATEX* wout = WaveFormatOf(*out);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !wout || out->cbFormat < sizeof(IMAADPCMWAVEFORMAT));
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 wout->wFormatTag != WAVE_FORMAT_IMA_ADPCM || wout->wBitsPerSample != 4);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 wout->nChannels != win->nChannels || wout->nSamplesPerSec != win->nSamplesPerSec);
    const auto* ima = reinterpret_cast<const IMAADPCMWAVEFORMAT*>(wout);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, ima->wSamplesPerBlock != CImaAdpcmEncoder::SamplesPerBlock(
                                                                       wout->nChannels, wout->nBlockAlign));
    return S_OK;
}

// Offers a single type, and only once the input is connected, since channels and rate are copied
// from there.
HRESULT CImaAdpcmFilter::GetMediaType(int position, CMediaType* out)
{
    RETURN_HR_IF(E_POINTER, !out);
    RETURN_HR_IF(E_INVALIDARG, position < 0);
    RETURN_HR_IF(VFW_S_NO_MORE_ITEMS, position > 0 || !InputPin()->IsConnected());
    const WAVEFORMATEX* win = WaveFormatOf(InputPin()->CurrentMediaType());
    RETURN_HR_IF(E_UNEXPECTED, !win);
    IMAADPCMWAVEFORMAT ima = {};
    ima.wfx.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    ima.wfx.nChannels = win->nChannels;
    ima.wfx.nSamplesPerSec = win->nSamplesPerSec;
    ima.wfx.nBlockAlign =
        static_cast<WORD>(CImaAdpcmEncoder::BlockAlignFor(win->nChannels, win->nSamplesPerSec));
    ima.wfx.wBitsPerSample = 4;
    ima.wfx.cbSize = sizeof(IMAADPCMWAVEFORMAT) - sizeof(WAVEFORMATEX);
    ima.wSamplesPerBlock =
        static_cast<WORD>(CImaAdpcmEncoder::SamplesPerBlock(win->nChannels, ima.wfx.nBlockAlign));
    // At 44100 Hz stereo a block has 2048 bytes for 2041 frames, so 44100 * 2048 / 2041 gives
    // 44251 bytes per second.
    ima.wfx.nAvgBytesPerSec = static_cast<DWORD>(static_cast<ULONGLONG>(win->nSamplesPerSec) *
                                                 ima.wfx.nBlockAlign / ima.wSamplesPerBlock);
    out->SetType(&MEDIATYPE_Audio);
    out->SetSubtype(&standins::SubtypeImaAdpcm);
    out->SetFormatType(&FORMAT_WaveFormatEx);
    RETURN_IF_FAILED(out->SetFormat(reinterpret_cast<const BYTE*>(&ima), sizeof ima));
    out->SetSampleSize(ima.wfx.nBlockAlign);
    out->SetTemporalCompression(FALSE);
    return S_OK;
}

HRESULT CImaAdpcmFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    RETURN_HR_IF(E_POINTER, !allocator || !props);
    const WAVEFORMATEX* wout = WaveFormatOf(OutputPin()->CurrentMediaType());
    RETURN_HR_IF(E_UNEXPECTED, !wout);
    // For 2048-byte blocks this asks for 16384 bytes. The caller's larger wishes are kept, and the
    // allocator's actual grant is checked below because it may differ from the request.
    const long need = static_cast<long>(wout->nBlockAlign) * BlocksPerSample;
    props->cBuffers = std::max<long>(props->cBuffers, 8);
    props->cbBuffer = std::max<long>(props->cbBuffer, need);
    props->cbAlign = std::max<long>(props->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    RETURN_HR_IF(E_FAIL, actual.cbBuffer < need || actual.cBuffers < 1);
    return S_OK;
}

HRESULT CImaAdpcmFilter::StartStreaming()
{
    const WAVEFORMATEX* wout = WaveFormatOf(OutputPin()->CurrentMediaType());
    RETURN_HR_IF(E_UNEXPECTED, !wout);
    m_pEncoder.reset(new (std::nothrow) CImaAdpcmEncoder(wout->nChannels, wout->nBlockAlign));
    RETURN_IF_NULL_ALLOC(m_pEncoder);
    m_Rate = static_cast<int>(wout->nSamplesPerSec);
    // Leftovers of an earlier run are cleared by the first Receive, not here.
    m_bRestart = true;
    return S_OK;
}

// Only raises the flag, because the queue and the clock belong to the streaming thread; the flag
// is atomic for that reason. The encoder stays, so its step index carries on, which the next block
// header records.
HRESULT CImaAdpcmFilter::EndFlush()
{
    m_bRestart = true;
    return CTransformFilter::EndFlush();
}

// Sample times are used only at the start of a run. Later output times follow from the frame
// count, so jitter in the input's time stamps does not reach the output.
HRESULT CImaAdpcmFilter::Receive(IMediaSample* in)
{
    RETURN_HR_IF(E_POINTER, !in);
    RETURN_HR_IF(E_UNEXPECTED, !m_pEncoder);
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(in->GetTime(&start, &stop));
    const size_t frameShorts = static_cast<size_t>(m_pEncoder->Channels());
    // A new run of blocks starts its clock at this sample's time.
    if (m_bRestart.exchange(false) || in->IsDiscontinuity() == S_OK) {
        m_Pending.clear();
        m_FramesOut = 0;
        m_bTimed = timed;
        m_Base = timed ? start : 0;
    }
    BYTE* data = nullptr;
    RETURN_IF_FAILED(in->GetPointer(&data));
    // Rounds down to whole frames so the channels cannot swap places: 4099 stereo bytes are 2049
    // values, of which 2048 are taken.
    const size_t shorts =
        static_cast<size_t>(in->GetActualDataLength()) / sizeof(int16_t) / frameShorts * frameShorts;
    const auto* pcm = reinterpret_cast<const int16_t*>(data);
    m_Pending.insert(m_Pending.end(), pcm, pcm + shorts);
    return DeliverBlocks();
}

// Leaves less than one block in the queue for the next input unless delivery stops early. An input
// that yields more blocks than a buffer holds is spread over several output samples.
HRESULT CImaAdpcmFilter::DeliverBlocks()
{
    const size_t blockShorts = static_cast<size_t>(m_pEncoder->SamplesPerBlock()) * m_pEncoder->Channels();
    // Counts consumed values, so the queue is cut once at the end instead of being shifted for
    // each block. Leaving the loop on an error still removes what was encoded.
    size_t used = 0;
    HRESULT hr = S_OK;
    while (m_Pending.size() - used >= blockShorts) {
        IMediaSample* out = nullptr;
        hr = GetDeliveryBuffer(&out);
        if (FAILED(hr)) break;
        BYTE* dst = nullptr;
        Ignore(out->GetPointer(&dst));
        const int room = out->GetSize() / m_pEncoder->BlockAlign();
        int blocks = 0;
        while (blocks < room && m_Pending.size() - used >= blockShorts) {
            m_pEncoder->EncodeBlock(m_Pending.data() + used,
                                    dst + static_cast<size_t>(blocks) * m_pEncoder->BlockAlign());
            used += blockShorts;
            ++blocks;
        }
        const LONGLONG frames = static_cast<LONGLONG>(blocks) * m_pEncoder->SamplesPerBlock();
        // Both ends are computed from the running total, so rounding does not add up and each
        // sample starts where the last one ended. At 44100 Hz the first 2041 frames end at 462811
        // units of 100 ns.
        REFERENCE_TIME t0 = m_Base + m_FramesOut * 10000000LL / m_Rate;
        REFERENCE_TIME t1 = m_Base + (m_FramesOut + frames) * 10000000LL / m_Rate;
        m_FramesOut += frames;
        Ignore(out->SetActualDataLength(blocks * m_pEncoder->BlockAlign()));
        if (m_bTimed)
            Ignore(out->SetTime(&t0, &t1));
        else
            Ignore(out->SetTime(nullptr, nullptr));
        // Every block header holds a full predictor and index, so decoding can begin at any output
        // sample.
        Ignore(out->SetSyncPoint(TRUE));
        hr = Deliver(out);
        out->Release();
        // Without a block encoded the queue would not shrink and the loop would not end.
        if (FAILED(hr) || blocks == 0) break;
    }
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(used));
    return hr;
}
