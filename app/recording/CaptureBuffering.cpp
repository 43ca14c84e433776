#include "recording/CaptureBuffering.h"
#include "common/ComPtr.h"
#include "common/HResult.h"
#include "common/Owners.h"
#include "common/Trace.h"
#include <amvideo.h>
#include <uuids.h>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace {

constexpr REFERENCE_TIME DefaultFrameTime = 333667;
constexpr LONG DriverBuffers = 3;

ComPtr<IAMBufferNegotiation> Negotiation(ICaptureGraphBuilder2* builder, IBaseFilter* device,
                                         const GUID* major)
{
    ComPtr<IAMBufferNegotiation> negotiation;
    if (builder && device)
        Ignore(builder->FindInterface(&PIN_CATEGORY_CAPTURE, major, device, IID_IAMBufferNegotiation,
                                      negotiation.PutVoid()));
    return negotiation;
}

}  // namespace

BufferRequest CaptureBuffering::Video(LONG frameBytes, REFERENCE_TIME frameTime)
{
    if (frameTime <= 0) frameTime = DefaultFrameTime;
    BufferRequest r;
    r.bytes = frameBytes;
    const LONGLONG frames = (Stall + frameTime - 1) / frameTime + SpareFrames;
    const LONGLONG fit = frameBytes > 0 ? MaxVideoBufferBytes / frameBytes : frames;
    r.count = static_cast<LONG>(std::max<LONGLONG>(DriverBuffers, std::min(frames, fit)));
    return r;
}

BufferRequest CaptureBuffering::Audio(const WAVEFORMATEX& format, REFERENCE_TIME frameTime)
{
    if (frameTime <= 0) frameTime = DefaultFrameTime;
    BufferRequest r;
    const LONGLONG block = std::max<WORD>(format.nBlockAlign, 1);
    // One frame time of sound, rounded up to whole blocks.
    const LONGLONG bytes = (static_cast<LONGLONG>(format.nAvgBytesPerSec) * frameTime + 9999999) / 10000000;
    r.bytes = static_cast<LONG>((bytes + block - 1) / block * block);
    r.count = Video(0, frameTime).count;
    return r;
}

BufferRequest CaptureBuffering::SuggestVideo(ICaptureGraphBuilder2* builder, IBaseFilter* device,
                                             REFERENCE_TIME* frameTimeOut)
{
    *frameTimeOut = DefaultFrameTime;
    ComPtr<IAMBufferNegotiation> negotiation = Negotiation(builder, device, &MEDIATYPE_Video);
    ComPtr<IAMStreamConfig> config;
    if (builder && device)
        Ignore(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device, IID_IAMStreamConfig,
                                      config.PutVoid()));
    AM_MEDIA_TYPE* mt = nullptr;
    if (!config || FAILED(config->GetFormat(&mt)) || !mt) return {};
    UniqueMediaType owner(mt);
    if (mt->formattype != FORMAT_VideoInfo || mt->cbFormat < sizeof(VIDEOINFOHEADER) || !mt->pbFormat)
        return {};
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    LONG frameBytes = static_cast<LONG>(vih->bmiHeader.biSizeImage);
    if (frameBytes <= 0) frameBytes = vih->bmiHeader.biWidth * 2 * std::abs(vih->bmiHeader.biHeight);
    const REFERENCE_TIME frameTime = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : DefaultFrameTime;
    *frameTimeOut = frameTime;
    if (!negotiation) {
        TraceFailure("the capture pin offers no buffer negotiation; it records with its own buffers");
        return {};
    }
    const BufferRequest want = Video(frameBytes, frameTime);
    ALLOCATOR_PROPERTIES props{want.count, -1, -1, -1};
    const HRESULT hr = negotiation->SuggestAllocatorProperties(&props);
    if (FAILED(hr)) {
        TraceFailure("the capture pin refused the buffer suggestion", hr);
        return {};
    }
    return want;
}

BufferRequest CaptureBuffering::SuggestAudio(ICaptureGraphBuilder2* builder, IBaseFilter* device,
                                             REFERENCE_TIME frameTime)
{
    ComPtr<IAMBufferNegotiation> negotiation = Negotiation(builder, device, &MEDIATYPE_Audio);
    ComPtr<IAMStreamConfig> config;
    if (builder && device)
        Ignore(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, device, IID_IAMStreamConfig,
                                      config.PutVoid()));
    if (!negotiation) {
        TraceFailure("the audio capture pin offers no buffer negotiation; it records with its own buffers");
        return {};
    }
    AM_MEDIA_TYPE* mt = nullptr;
    WAVEFORMATEX wf{};
    if (config && SUCCEEDED(config->GetFormat(&mt)) && mt) {
        UniqueMediaType owner(mt);
        if (mt->formattype == FORMAT_WaveFormatEx && mt->cbFormat >= sizeof(WAVEFORMAT) && mt->pbFormat)
            memcpy(&wf, mt->pbFormat, std::min<size_t>(mt->cbFormat, sizeof wf));
    }
    // A device without stream configuration: its count only, at its own length.
    const BufferRequest want =
        wf.nAvgBytesPerSec ? Audio(wf, frameTime) : BufferRequest{Video(0, frameTime).count, -1};
    ALLOCATOR_PROPERTIES props{want.count, want.bytes, -1, -1};
    const HRESULT hr = negotiation->SuggestAllocatorProperties(&props);
    if (FAILED(hr)) {
        TraceFailure("the audio capture pin refused the buffer suggestion", hr);
        return {};
    }
    return want;
}

void CaptureBuffering::Restore(ICaptureGraphBuilder2* builder, IBaseFilter* device, const GUID* major)
{
    ComPtr<IAMBufferNegotiation> negotiation = Negotiation(builder, device, major);
    ALLOCATOR_PROPERTIES defaults{-1, -1, -1, -1};
    // A pin still connected keeps what it has: nothing to act on.
    if (negotiation) Ignore(negotiation->SuggestAllocatorProperties(&defaults));
}

void CaptureBuffering::CheckGranted(ICaptureGraphBuilder2* builder, IBaseFilter* device, const GUID* major,
                                    const BufferRequest& asked)
{
    ComPtr<IAMBufferNegotiation> negotiation = Negotiation(builder, device, major);
    ALLOCATOR_PROPERTIES got{};
    if (asked.count <= 0 || !negotiation || FAILED(negotiation->GetAllocatorProperties(&got))) return;
    if (got.cBuffers < asked.count || (asked.bytes > 0 && got.cbBuffer < asked.bytes))
        TraceFailure(*major == MEDIATYPE_Audio ? "the audio capture pin granted fewer buffers than suggested"
                                               : "the capture pin granted fewer buffers than suggested");
}
