#include "TestSupport.h"
#include <tlhelp32.h>
#include <cstdio>
#include <vector>

namespace {

struct ComEnvironment : ::testing::Environment {
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};
const auto* g_com = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

DWORD WINAPI RunBody(void* p)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (*static_cast<const std::function<void()>*>(p))();
    CoUninitialize();
    return 0;
}

}  // namespace

void RunWithin(DWORD ms, const char* what, const std::function<void()>& body)
{
    HANDLE thread = CreateThread(nullptr, 0, RunBody, const_cast<std::function<void()>*>(&body), 0, nullptr);
    ASSERT_NE(nullptr, thread);
    if (WaitForSingleObject(thread, ms) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "DEADLOCK: %s did not finish within %lu ms\n", what, ms);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(thread);
}

int ThreadCount()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    int n = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == self) ++n;
    CloseHandle(snap);
    return n;
}

void ExpectAllBuffersFree(IMemAllocator* allocator, const char* label)
{
    ASSERT_NE(nullptr, allocator) << label;
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(S_OK, allocator->GetProperties(&props)) << label;
    ASSERT_EQ(S_OK, allocator->Commit()) << label;
    std::vector<IMediaSample*> samples;
    for (long i = 0; i < props.cBuffers; ++i) {
        IMediaSample* s = nullptr;
        HRESULT hr = allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT);
        EXPECT_EQ(S_OK, hr) << label << ": buffer " << i << " of " << props.cBuffers << " still held";
        if (s) samples.push_back(s);
    }
    for (IMediaSample* s : samples) s->Release();
    EXPECT_EQ(S_OK, allocator->Decommit()) << label;
}

HRESULT Control(IGraphBuilder* graph, HRESULT (STDMETHODCALLTYPE IMediaControl::*call)())
{
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.PutVoid());
    return (control.Get()->*call)();
}
