// Helpers shared by the tests: COM for the test thread, watchdog, thread count,
// a check that an allocator got all its buffers back, a graph's state calls.
#pragma once
#include "Streaming.h"
#include <gtest/gtest.h>
#include <functional>

// Runs body on a worker thread; a body that does not end within ms is a deadlock:
// the process ends at once with a message (a hung test would stall the suite).
void RunWithin(DWORD ms, const char* what, const std::function<void()>& body);

// Threads of this process now.
int ThreadCount();

// Every buffer of the allocator can be taken at once without waiting: none is
// still held by anyone. Leaves the allocator decommitted.
void ExpectAllBuffersFree(IMemAllocator* allocator, const char* label);

// One of the graph's IMediaControl calls (Run, Pause, Stop), and its answer.
HRESULT Control(IGraphBuilder* graph, HRESULT (STDMETHODCALLTYPE IMediaControl::*call)());

// The count the last Release returned; callers expect 0.
template <class T>
ULONG ReleaseLast(T*& p)
{
    ULONG n = p->Release();
    p = nullptr;
    return n;
}
