/*
 * Runs two threads around a mutex-guarded deque. The capture thread executes the loop given to
 * Start and hands samples over through Push; the delivery thread pops them in order and passes
 * them to the pin's Deliver. The stop event ends both, and the push event wakes the delivery
 * thread. A run is Start, RequestStop, then Join, after which Start may be called again.
 */
#include "CCaptureQueue.h"
#include "common/HResult.h"

CCaptureQueue::CCaptureQueue()
    : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      pushed_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

CCaptureQueue::~CCaptureQueue()
{
    RequestStop();
    Join();
}

HRESULT CCaptureQueue::Start(CBaseOutputPin* pin, std::function<void()> captureLoop)
{
    if (!stop_ || !pushed_) return E_OUTOFMEMORY;
    // The handles stay set until Join, so a second Start before that changes nothing and ignores
    // its captureLoop.
    if (capture_ || delivery_) return S_OK;
    pin_ = pin;
    captureLoop_ = std::move(captureLoop);
    // stop_ is manual reset and still set from the last RequestStop; left so, it would end the new
    // threads at once.
    ResetEvent(stop_.Get());
    {
        std::lock_guard<std::mutex> lock(lock_);
        queue_.clear();
        refused_ = false;
    }
    delivery_.Reset(CreateThread(nullptr, 0, &CCaptureQueue::DeliveryProc, this, 0, nullptr));
    if (delivery_) capture_.Reset(CreateThread(nullptr, 0, &CCaptureQueue::CaptureProc, this, 0, nullptr));
    if (capture_) return S_OK;
    HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    RequestStop();
    Join();
    return hr;
}

void CCaptureQueue::RequestStop()
{
    if (stop_) SetEvent(stop_.Get());
}

void CCaptureQueue::Join()
{
    // The wait has no timeout, so RequestStop must come first, and neither thread may call Join
    // itself.
    for (UniqueHandle* thread : {&capture_, &delivery_}) {
        if (!*thread) continue;
        WaitForSingleObject(thread->Get(), INFINITE);
        thread->Reset();
    }
    // Captured and never delivered: the buffers go back to the allocator.
    std::lock_guard<std::mutex> lock(lock_);
    queue_.clear();
}

bool CCaptureQueue::WaitForStop(DWORD ms) const
{
    return WaitForSingleObject(stop_.Get(), ms) == WAIT_OBJECT_0;
}

ComPtr<IMediaSample> CCaptureQueue::FreeBuffer()
{
    ComPtr<IMediaSample> sample;
    IMemAllocator* allocator = pin_ ? pin_->Allocator() : nullptr;
    if (!allocator || allocator->GetBuffer(sample.Put(), nullptr, nullptr, AM_GBF_NOWAIT) != S_OK)
        sample = nullptr;
    return sample;
}

void CCaptureQueue::Push(ComPtr<IMediaSample> sample)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (refused_) return;  // downstream has stopped taking samples: the buffer goes back
        queue_.push_back(std::move(sample));
    }
    SetEvent(pushed_.Get());
}

size_t CCaptureQueue::Queued()
{
    std::lock_guard<std::mutex> lock(lock_);
    return queue_.size();
}

DWORD WINAPI CCaptureQueue::CaptureProc(void* self)
{
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<CCaptureQueue*>(self)->captureLoop_();
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

DWORD WINAPI CCaptureQueue::DeliveryProc(void* self)
{
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<CCaptureQueue*>(self)->DeliveryLoop();
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

void CCaptureQueue::DeliveryLoop()
{
    HANDLE events[] = {stop_.Get(), pushed_.Get()};
    for (;;) {
        ComPtr<IMediaSample> sample;
        {
            std::lock_guard<std::mutex> lock(lock_);
            // The deque is checked before each wait because several pushes can merge into one
            // signal of the auto-reset event: three pushes during one Deliver set it once, and the
            // loop still drains all three.
            if (!queue_.empty()) {
                sample = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (StopRequested()) return;
        if (!sample) {
            // stop_ is the first handle, so it wins when both events are set.
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) return;
            continue;
        }
        // Downstream refuses (stopping, flushing, an error it has reported):
        // nothing more goes out until Stop.
        if (pin_->Deliver(sample.Get()) != S_OK) {
            std::lock_guard<std::mutex> lock(lock_);
            refused_ = true;
            queue_.clear();
        }
    }
}
