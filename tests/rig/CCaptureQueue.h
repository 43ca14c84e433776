// The capture side of a board's or a sound card's pin, as their drivers work: a
// capture thread fills free buffers of the pin's allocator on the device's own
// clock (as DMA fills a ring), whatever downstream does, and a delivery thread
// hands the filled buffers downstream in order. A capture that finds no free
// buffer is lost; the pin counts it.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/Owners.h"

#include <deque>
#include <functional>
#include <mutex>

class CCaptureQueue {
public:
    CCaptureQueue();
    ~CCaptureQueue();

    // After the pin's allocator is committed. captureLoop runs on the capture
    // thread until WaitForStop or StopRequested says to end.
    HRESULT Start(CBaseOutputPin* pin, std::function<void()> captureLoop);
    // Asks both threads to end (before the allocator is decommitted, so no
    // capture waits on it), then Join waits for them and returns what was queued.
    void RequestStop();
    void Join();

    // Capture thread.
    bool WaitForStop(DWORD ms) const;
    bool StopRequested() const { return WaitForStop(0); }
    // A free buffer at once, or null when every buffer is in use.
    ComPtr<IMediaSample> FreeBuffer();
    void Push(ComPtr<IMediaSample> sample);

    // Samples captured and not yet delivered.
    size_t Queued();

private:
    static DWORD WINAPI CaptureProc(void* self);
    static DWORD WINAPI DeliveryProc(void* self);
    void DeliveryLoop();

    CBaseOutputPin* pin_ = nullptr;
    std::function<void()> captureLoop_;
    UniqueHandle stop_;    // manual reset
    UniqueHandle pushed_;  // auto reset: a sample was queued
    UniqueHandle capture_, delivery_;

    std::mutex lock_;
    std::deque<ComPtr<IMediaSample>> queue_;  // guarded by lock_
    bool refused_ = false;                    // downstream refused a sample; guarded by lock_
};
