// The capture pin of a stand-in audio device: a 1 kHz tone (left) and 1.5 kHz
// (right), 16-bit stereo PCM, in buffers of 20 ms unless IAMBufferNegotiation
// asked for another length before connection. As a sound card's driver, it
// captures on its own clock (the performance counter) into free buffers of the
// allocator and delivers them from a queue (CCaptureQueue); a buffer's worth
// of sound that finds no free buffer is lost. Samples are stamped with the
// stream time of their first sound sample. CAudioPinWithConfig adds
// IAMStreamConfig, whose SetFormat takes only the rates the device supports;
// the plain pin is the "no stream configuration" device.
#pragma once
#include "BufferNegotiation.h"
#include "CCaptureQueue.h"
#include "CTestRigConfig.h"
#include "PinCategory.h"
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

class CAudioPin : public CSourceStream, public PinCategory, public IAMBufferNegotiation {
public:
    static constexpr LONG DefaultBuffers = 16;
    static constexpr LONG MaxBuffers = 256;
    static constexpr DWORD MaxBufferMs = 1000;

    CAudioPin(CSource* filter, HRESULT* phr, const AudioConfig& config);

    STDMETHODIMP QueryInterface(REFIID r, void** p) override { return CBasePin::QueryInterface(r, p); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // IAMBufferNegotiation: a negative member keeps the device's default;
    // cbBuffer is the buffer length (in whole sample frames, at most MaxBufferMs).
    STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) override;

protected:
    bool RateSupported(DWORD rate) const;
    // A media type for rate, 16-bit stereo PCM.
    static HRESULT MakeType(DWORD rate, CMediaType* mt);
    // The type is 16-bit stereo PCM at a supported rate.
    HRESULT CheckPcm(const AM_MEDIA_TYPE* mt) const;

    AudioConfig m_Config;
    DWORD m_Rate;  // rate in force; guarded by the filter lock

private:
    void CaptureLoop();
    void CaptureBuffer();
    void Fill(int16_t* out, LONGLONG first, DWORD frames) const;

    BufferNegotiation m_Negotiation;  // guarded by the filter lock
    CCaptureQueue m_Queue;

    // Capture thread only.
    DWORD m_StreamRate = 0;
    DWORD m_BufferFrames = 0;
    LONGLONG m_SamplesCaptured = 0;  // sound samples since the stream started, lost ones too
    bool m_bStarted = false;
    bool m_bDiscontinuity = false;
    REFERENCE_TIME m_StreamOrigin = 0;  // stream time of the first sample
    REFERENCE_TIME m_DeviceOrigin = 0;  // device clock at the first sample
};

class CAudioPinWithConfig : public CAudioPin, public IAMStreamConfig {
public:
    CAudioPinWithConfig(CSource* filter, HRESULT* phr, const AudioConfig& config);

    STDMETHODIMP QueryInterface(REFIID r, void** p) override { return CBasePin::QueryInterface(r, p); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IAMStreamConfig. SetFormat: S_OK for a supported rate, VFW_E_INVALIDMEDIATYPE otherwise.
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** pmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps) override;

private:
    DWORD RateAt(int index) const;
};
