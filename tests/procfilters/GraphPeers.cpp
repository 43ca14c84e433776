/*
 * Implements the two ends of a test graph. The source pin offers exactly one type and copies one
 * prepared frame into each buffer until the list runs out, which ends the stream. The sink pin
 * copies each accepted sample, with its times and sync flag, into the filter's list and signals an
 * event at end of stream. Samples arrive on a streaming thread while the test reads from its own,
 * so the list is only touched under lock_.
 */
#include "GraphPeers.h"
#include "common/VideoFormat.h"

#include "common/HResult.h"

#include <algorithm>
#include <cstring>

const CLSID CLSID_TestFrameSource = {0x6c1d2e40, 0x51a7, 0x4d5e, {0x9a, 0x01, 0x3b, 0x7e, 0x10, 0x22, 0x51, 0x01}};
const CLSID CLSID_TestRecordingSink = {0x6c1d2e40, 0x51a7, 0x4d5e, {0x9a, 0x01, 0x3b, 0x7e, 0x10, 0x22, 0x51, 0x02}};

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put()))) return nullptr;
    ComPtr<IPin> pin;
    // Each round replaces pin with the next one, and the first match is returned. When none is
    // left the result is null, as it is when enumeration fails.
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir) return pin;
    }
    return nullptr;
}

CFrameSource::CFrameSource(const CMediaType& type, std::vector<PushedFrame> frames)
    : CSource("Frame source", nullptr, CLSID_TestFrameSource), type_(type), frames_(std::move(frames))
{
    HRESULT hr = S_OK;
    // The CSourceStream constructor adds the pin to its CSource, which owns and deletes it, so the
    // pointer is not kept.
    new CFrameSourcePin(&hr, this);
}

CFrameSourcePin::CFrameSourcePin(HRESULT* phr, CFrameSource* filter)
    : CSourceStream("Frame source pin", phr, filter, L"Out"), source_(filter)
{
}

HRESULT CFrameSourcePin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(source_->Type());
}

HRESULT CFrameSourcePin::CheckMediaType(const CMediaType* mt)
{
    return *mt == source_->Type() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFrameSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    // A frame may be longer than the type's sample size, so the buffer has to fit the largest of
    // them.
    size_t largest = source_->Type().GetSampleSize();
    for (const auto& f : source_->Frames()) largest = std::max(largest, f.bytes.size());
    props->cBuffers = std::max<long>(props->cBuffers, 2);
    props->cbBuffer = std::max<long>(props->cbBuffer, static_cast<long>(largest));
    props->cbAlign = std::max<long>(props->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    // An allocator may settle for less than was asked, and a smaller buffer would cut frames
    // short.
    return actual.cbBuffer < static_cast<long>(largest) ? E_FAIL : S_OK;
}

HRESULT CFrameSourcePin::FillBuffer(IMediaSample* sample)
{
    // S_FALSE makes CSourceStream send end of stream. next_ is never set back, so a source plays
    // its frames once.
    if (next_ >= source_->Frames().size()) return S_FALSE;
    const PushedFrame& f = source_->Frames()[next_++];
    BYTE* p = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&p));
    const size_t n = std::min<size_t>(f.bytes.size(), static_cast<size_t>(sample->GetSize()));
    std::memcpy(p, f.bytes.data(), n);
    // The sample reports the frame's own length rather than the buffer size, so short frames reach
    // the filter as short.
    RETURN_IF_FAILED(sample->SetActualDataLength(static_cast<long>(n)));
    REFERENCE_TIME start = f.start, stop = f.stop;
    // Null pointers clear the times, as a reused sample could still carry those of an earlier
    // frame.
    Ignore(f.timed ? sample->SetTime(&start, &stop) : sample->SetTime(nullptr, nullptr));
    Ignore(sample->SetSyncPoint(TRUE));
    return S_OK;
}

CRecordingSink::CRecordingSink(LONG preferredWidth, LONG preferredHeight)
    : CBaseFilter("Recording sink", nullptr, CLSID_TestRecordingSink),
      preferredWidth_(preferredWidth), preferredHeight_(preferredHeight),
      ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    HRESULT hr = S_OK;
    pin_ = new CRecordingPin(this, &hr);
}

CRecordingSink::~CRecordingSink()
{
    delete pin_;
}

std::vector<ReceivedSample> CRecordingSink::Samples()
{
    // The copy is made under the lock, so the caller can walk it while samples still arrive.
    AutoLock lock(lock_);
    return samples_;
}

CRecordingPin::CRecordingPin(CRecordingSink* filter, HRESULT* phr)
    : CBaseInputPin("Recording pin", filter, phr, L"In"), sink_(filter)
{
}

HRESULT CRecordingPin::CheckMediaType(const CMediaType* mt)
{
    const VIDEOINFOHEADER* vih = mt->VideoInfo();
    if (mt->majortype != MEDIATYPE_Video || mt->subtype != MEDIASUBTYPE_UYVY || !vih) return VFW_E_TYPE_NOT_ACCEPTED;
    if (sink_->preferredWidth_ > 0 && vih->bmiHeader.biWidth != sink_->preferredWidth_) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CRecordingPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    // Without a preferred width the pin proposes nothing and the type comes from the upstream
    // filter.
    if (position > 0 || sink_->preferredWidth_ <= 0) return VFW_S_NO_MORE_ITEMS;
    return mt->SetVideoInfo(MEDIASUBTYPE_UYVY, sink_->preferredWidth_, sink_->preferredHeight_, 16,
                            video::FourccUyvy, 0);
}

STDMETHODIMP CRecordingPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // The base class returns S_FALSE while flushing, and such samples are not recorded.
    if (hr != S_OK) return hr;
    ReceivedSample r;
    BYTE* p = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&p));
    r.size = sample->GetSize();
    const long n = sample->GetActualDataLength();
    // The bytes are copied because the buffer goes back to its allocator after this call. A
    // negative length counts as empty.
    r.bytes.assign(p, p + std::max(0L, n));
    r.timeResult = sample->GetTime(&r.start, &r.stop);
    r.syncPoint = sample->IsSyncPoint() == S_OK;
    // Taken only for the append, so the copying above does not hold up a reader.
    AutoLock lock(sink_->lock_);
    sink_->samples_.push_back(std::move(r));
    return S_OK;
}

STDMETHODIMP CRecordingPin::EndOfStream()
{
    HRESULT hr = CBaseInputPin::EndOfStream();
    // Set whatever the base class returned, so that a waiting test wakes up.
    SetEvent(sink_->ended_.Get());
    return hr;
}
