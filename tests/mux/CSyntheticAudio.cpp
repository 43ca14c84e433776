#include "CSyntheticAudio.h"
#include "SyntheticContent.h"

#include <mmreg.h>

CSyntheticAudio::CSyntheticAudio(HRESULT* phr, CSource* filter, const AudioShape& shape, int buffers)
    : CSourceStream("synthetic audio", phr, filter, L"Audio"),
      m_Format(shape.format),
      m_Blocks(shape.blocksPerBuffer),
      m_Buffers(buffers)
{
    if (m_Format.empty()) {
        WAVEFORMATEX wf = {WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
        auto* b = reinterpret_cast<const BYTE*>(&wf);
        m_Format.assign(b, b + sizeof(wf));
    }
}

HRESULT CSyntheticAudio::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    mt->SetType(&MEDIATYPE_Audio);
    GUID subtype = MEDIASUBTYPE_PCM;
    subtype.Data1 = Format().wFormatTag;
    mt->SetSubtype(&subtype);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetSampleSize(Format().nBlockAlign);
    return mt->SetFormat(m_Format.data(), ULONG(m_Format.size()));
}

HRESULT CSyntheticAudio::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    ALLOCATOR_PROPERTIES want = {4, long(BufferBytes()), 1, 0}, got = {};
    RETURN_IF_FAILED(allocator->SetProperties(&want, &got));
    return got.cbBuffer >= long(BufferBytes()) ? S_OK : E_FAIL;
}

HRESULT CSyntheticAudio::FillBuffer(IMediaSample* sample)
{
    if (m_Next >= m_Buffers) return S_FALSE;
    BYTE* p = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&p));
    const WAVEFORMATEX& wf = Format();
    const uint64_t first = uint64_t(m_Next) * m_Blocks;
    if (wf.wFormatTag == WAVE_FORMAT_PCM && wf.wBitsPerSample == 16) {
        auto* s = reinterpret_cast<int16_t*>(p);
        for (DWORD b = 0; b < m_Blocks; ++b)
            for (WORD c = 0; c < wf.nChannels; ++c) *s++ = synthetic::AudioValue(first + b);
    } else {
        for (DWORD i = 0; i < BufferBytes(); ++i) p[i] = BYTE(first + i);
    }
    RETURN_IF_FAILED(sample->SetActualDataLength(long(BufferBytes())));
    // Times from the block count: for PCM a block is one sample frame.
    REFERENCE_TIME start = REFERENCE_TIME(first * 10000000 / wf.nSamplesPerSec);
    REFERENCE_TIME stop = REFERENCE_TIME((first + m_Blocks) * 10000000 / wf.nSamplesPerSec);
    RETURN_IF_FAILED(sample->SetTime(&start, &stop));
    RETURN_IF_FAILED(sample->SetSyncPoint(TRUE));
    ++m_Next;
    ++m_Sent;
    return S_OK;
}
