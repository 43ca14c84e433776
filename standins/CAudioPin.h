// The capture pin of a stand-in audio device: a 1 kHz tone (left) and 1.5 kHz
// (right), 16-bit stereo PCM in 20 ms buffers, paced and time-stamped on the
// graph clock. CAudioPinWithConfig adds IAMStreamConfig, whose SetFormat takes
// only the rates the device supports; the plain pin is the "no stream
// configuration" device.
#pragma once
#include "CTestRigConfig.h"
#include "PinCategory.h"
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

class CAudioPin : public CSourceStream, public PinCategory {
public:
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
    HRESULT OnThreadStart() override;

protected:
    bool RateSupported(DWORD rate) const;
    // A media type for rate, 16-bit stereo PCM.
    static HRESULT MakeType(DWORD rate, CMediaType* mt);
    // The type is 16-bit stereo PCM at a supported rate.
    HRESULT CheckPcm(const AM_MEDIA_TYPE* mt) const;

    AudioConfig config_;
    DWORD rate_;  // rate in force; guarded by the filter lock

private:
    // Streaming thread only.
    DWORD streamRate_ = 0;
    LONGLONG samplesSent_ = 0;
    double phaseLeft_ = 0, phaseRight_ = 0;
    bool started_ = false;
    REFERENCE_TIME streamOrigin_ = 0;  // stream time of the first sample
    REFERENCE_TIME deviceOrigin_ = 0;  // device clock at the first sample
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
