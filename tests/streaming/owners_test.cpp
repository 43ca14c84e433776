// The references the layer takes (on peer pins, allocators, the clock, its own
// filter for enumerators) and the source's thread handle come back on every path
// that ends them, checked with fakes that count what is held on them.
#include "CountingAllocator.h"
#include "CountingClock.h"
#include "CountingPin.h"
#include "TestSupport.h"
#include "common/VideoFormat.h"
#include <vector>

namespace {

// {0E2B7C11-5A4D-4F7E-9C3B-6D2A1F8E4B01}: never registered.
const CLSID CLSID_OwnersTransform = {
    0x0e2b7c11, 0x5a4d, 0x4f7e, {0x9c, 0x3b, 0x6d, 0x2a, 0x1f, 0x8e, 0x4b, 0x01}};
// {0E2B7C11-5A4D-4F7E-9C3B-6D2A1F8E4B02}: never registered.
const CLSID CLSID_OwnersSource = {
    0x0e2b7c11, 0x5a4d, 0x4f7e, {0x9c, 0x3b, 0x6d, 0x2a, 0x1f, 0x8e, 0x4b, 0x02}};

CMediaType SmallUyvy()
{
    CMediaType mt;
    EXPECT_EQ(S_OK, mt.SetVideoInfo(MEDIASUBTYPE_UYVY, 64, 32, 16, video::FourccUyvy, 333333));
    return mt;
}

HRESULT AskForOneBuffer(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    props->cBuffers = 1;
    props->cbBuffer = 64 * 32 * 2;
    ALLOCATOR_PROPERTIES actual = {};
    return allocator->SetProperties(props, &actual);
}

// Passes UYVY through; made aggregated when the test wants to count the
// references taken on the filter itself.
class PassThrough : public CTransformFilter {
public:
    explicit PassThrough(IUnknown* outer = nullptr)
        : CTransformFilter("Owners transform", outer, CLSID_OwnersTransform)
    {}
    HRESULT CheckInputType(const CMediaType* in) override
    {
        return in->subtype == MEDIASUBTYPE_UYVY ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override
    {
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* out) override
    {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        return out->Set(InputPin()->CurrentMediaType());
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        return AskForOneBuffer(allocator, props);
    }
};

// Delivers empty frames about every millisecond; its start may be made to fail.
class Frames : public CSourceStream {
public:
    Frames(HRESULT* phr, CSource* filter) : CSourceStream("Owners frames", phr, filter, L"Out") {}
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        return mt->Set(SmallUyvy());
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override
    {
        return AskForOneBuffer(allocator, props);
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        WaitForStop(1);
        return sample->SetActualDataLength(0);
    }
    HRESULT OnThreadStart() override { return m_bFailStart ? E_FAIL : S_OK; }

    bool m_bFailStart = false;
};

class FrameSource : public CSource {
public:
    FrameSource() : CSource("Owners source", nullptr, CLSID_OwnersSource)
    {
        m_pFrames = new Frames(&m_hr, this);
    }
    Frames* m_pFrames;
    HRESULT m_hr = S_OK;
};

// Made the way the class factory makes a filter: one reference, and the last
// Release must delete it.
template <class Filter>
struct Made {
    Filter* f;
    explicit Made(Filter* filter) : f(filter) { f->NonDelegatingAddRef(); }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    ~Made()
    {
        if (f) Destroy();
    }
    ULONG Destroy()
    {
        ULONG n = f->NonDelegatingRelease();
        f = nullptr;
        return n;
    }
    Filter* operator->() const { return f; }
};

// Connects the filter's input to an upstream fake and its output to a downstream
// fake that offers `allocator`.
void ConnectBoth(PassThrough* f, CountingPin& upstream, CountingPin& downstream)
{
    CMediaType mt = SmallUyvy();
    ASSERT_EQ(S_OK, f->InputPin()->ReceiveConnection(&upstream, &mt));
    ASSERT_EQ(S_OK, f->OutputPin()->Connect(&downstream, &mt));
}

// One entry of the system's handle list (NtQuerySystemInformation, class 16).
struct SystemHandle {
    ULONG processId;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    void* object;
    ACCESS_MASK access;
};
struct SystemHandles {
    ULONG count;
    SystemHandle entries[1];
};

// Handles this process holds now. Wine answers GetProcessHandleCount with 0, so
// there the system's handle list is counted instead.
long HandleCount()
{
    DWORD n = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &n) && n > 0) return static_cast<long>(n);
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    const ULONG SystemHandleInformation = 16;
    const LONG InfoLengthMismatch = static_cast<LONG>(0xC0000004L);
    std::vector<BYTE> buffer(1 << 20);
    ULONG length = 0;
    LONG status;
    while ((status = query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                           &length)) == InfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    const auto* list = reinterpret_cast<const SystemHandles*>(buffer.data());
    long mine = 0;
    for (ULONG i = 0; i < list->count; ++i)
        if (list->entries[i].processId == GetCurrentProcessId()) ++mine;
    return mine;
}

}  // namespace

TEST(Owners, ConnectionsHoldTheirPeersAndAllocatorUntilDisconnected)
{
    Made<PassThrough> f(new PassThrough);
    CountingPin upstream(PINDIR_OUTPUT), downstream(PINDIR_INPUT);
    CountingAllocator allocator;
    downstream.OfferAllocator(&allocator);

    ConnectBoth(f.f, upstream, downstream);
    EXPECT_EQ(1, upstream.Held()) << "the input pin's peer";
    EXPECT_EQ(2, downstream.Held()) << "the output pin's peer and its IMemInputPin";
    EXPECT_EQ(1, allocator.Held()) << "the allocator the output pin chose";
    EXPECT_EQ(&allocator, f->OutputPin()->Allocator());

    EXPECT_EQ(S_OK, f->OutputPin()->Disconnect());
    EXPECT_EQ(0, downstream.Held());
    EXPECT_EQ(0, allocator.Held());
    EXPECT_EQ(S_OK, f->InputPin()->Disconnect());
    EXPECT_EQ(0, upstream.Held());

    // Connected again, the same fakes are held once more, not twice.
    ConnectBoth(f.f, upstream, downstream);
    EXPECT_EQ(1, upstream.Held());
    EXPECT_EQ(2, downstream.Held());
    EXPECT_EQ(1, allocator.Held());
    EXPECT_EQ(0u, f.Destroy());
    EXPECT_EQ(0, upstream.Held()) << "a filter released while connected";
    EXPECT_EQ(0, downstream.Held());
    EXPECT_EQ(0, allocator.Held());
}

TEST(Owners, AConnectionRefusedLateKeepsNothing)
{
    Made<PassThrough> f(new PassThrough);
    CountingPin upstream(PINDIR_OUTPUT), downstream(PINDIR_INPUT);
    CountingAllocator allocator;
    downstream.OfferAllocator(&allocator);
    // Refused once the output pin has the peer, its IMemInputPin and an allocator.
    downstream.AnswerNotifyAllocator(E_FAIL);

    CMediaType mt = SmallUyvy();
    ASSERT_EQ(S_OK, f->InputPin()->ReceiveConnection(&upstream, &mt));
    EXPECT_EQ(E_FAIL, f->OutputPin()->Connect(&downstream, &mt));
    EXPECT_FALSE(f->OutputPin()->IsConnected());
    EXPECT_EQ(nullptr, f->OutputPin()->Allocator());
    EXPECT_EQ(0, downstream.Held());
    EXPECT_EQ(0, allocator.Held());
    EXPECT_EQ(1, upstream.Held()) << "the input's connection stands";
}

TEST(Owners, NotifyAllocatorKeepsOnlyTheLatestAllocator)
{
    Made<PassThrough> f(new PassThrough);
    CountingPin upstream(PINDIR_OUTPUT);
    CountingAllocator first, second;
    CMediaType mt = SmallUyvy();
    ASSERT_EQ(S_OK, f->InputPin()->ReceiveConnection(&upstream, &mt));

    EXPECT_EQ(S_OK, f->InputPin()->NotifyAllocator(&first, FALSE));
    EXPECT_EQ(1, first.Held());
    EXPECT_EQ(S_OK, f->InputPin()->NotifyAllocator(&second, TRUE));
    EXPECT_EQ(0, first.Held()) << "the replaced allocator is given back";
    EXPECT_EQ(1, second.Held());
    EXPECT_EQ(S_OK, f->InputPin()->NotifyAllocator(&second, TRUE));
    EXPECT_EQ(1, second.Held()) << "the same allocator again is held once";

    // GetAllocator hands the caller a reference of its own.
    IMemAllocator* offered = nullptr;
    ASSERT_EQ(S_OK, f->InputPin()->GetAllocator(&offered));
    EXPECT_EQ(static_cast<IMemAllocator*>(&second), offered);
    EXPECT_EQ(2, second.Held());
    offered->Release();

    EXPECT_EQ(S_OK, f->InputPin()->Disconnect());
    EXPECT_EQ(0, second.Held());
    EXPECT_EQ(0, upstream.Held());
}

TEST(Owners, SyncSourceIsHeldOnceAndGivenBackWhenReplacedOrCleared)
{
    Made<PassThrough> f(new PassThrough);
    CountingClock first, second;

    EXPECT_EQ(S_OK, f->SetSyncSource(&first));
    EXPECT_EQ(1, first.Held());
    EXPECT_EQ(S_OK, f->SetSyncSource(&second));
    EXPECT_EQ(0, first.Held());
    EXPECT_EQ(1, second.Held());

    IReferenceClock* got = nullptr;
    EXPECT_EQ(S_OK, f->GetSyncSource(&got));
    EXPECT_EQ(static_cast<IReferenceClock*>(&second), got);
    EXPECT_EQ(2, second.Held()) << "GetSyncSource's reference is the caller's";
    got->Release();

    // The stream time borrows the clock outside the lock and gives it back.
    EXPECT_EQ(S_OK, f->Run(0));
    REFERENCE_TIME t = -1;
    EXPECT_EQ(S_OK, f->StreamTime(&t));
    EXPECT_GT(t, 0);
    EXPECT_EQ(1, second.Held());
    EXPECT_EQ(S_OK, f->Stop());

    EXPECT_EQ(S_OK, f->SetSyncSource(nullptr));
    EXPECT_EQ(0, second.Held());
    EXPECT_EQ(VFW_E_NO_CLOCK, f->GetSyncClock(&got));
    EXPECT_EQ(nullptr, got);

    EXPECT_EQ(S_OK, f->SetSyncSource(&first));
    EXPECT_EQ(0u, f.Destroy());
    EXPECT_EQ(0, first.Held()) << "a filter released with a clock set";
}

TEST(Owners, EnumeratorsHoldTheFilterUntilTheLastIsReleased)
{
    // Aggregated, every reference on the filter and its pins reaches the outer unknown.
    CountingUnknown<IUnknown> outer;
    Made<PassThrough> f(new PassThrough(&outer));

    IEnumPins* pins = nullptr;
    ASSERT_EQ(S_OK, f->EnumPins(&pins));
    EXPECT_EQ(1, outer.Held());
    IEnumPins* pinsCopy = nullptr;
    ASSERT_EQ(S_OK, pins->Clone(&pinsCopy));
    EXPECT_EQ(2, outer.Held());
    IPin* both[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_OK, pinsCopy->Next(2, both, &fetched));
    EXPECT_EQ(4, outer.Held()) << "each pin handed out is a reference on the filter";
    both[0]->Release();
    both[1]->Release();
    EXPECT_EQ(0u, pins->Release());
    EXPECT_EQ(0u, pinsCopy->Release());
    EXPECT_EQ(0, outer.Held());

    IEnumMediaTypes* types = nullptr;
    ASSERT_EQ(S_OK, f->InputPin()->EnumMediaTypes(&types));
    EXPECT_EQ(1, outer.Held()) << "a type enumerator holds its pin, that is the filter";
    IEnumMediaTypes* typesCopy = nullptr;
    ASSERT_EQ(S_OK, types->Clone(&typesCopy));
    EXPECT_EQ(2, outer.Held());
    EXPECT_EQ(0u, typesCopy->Release());
    EXPECT_EQ(0u, types->Release());
    EXPECT_EQ(0, outer.Held());

    PIN_INFO info = {};
    ASSERT_EQ(S_OK, f->OutputPin()->QueryPinInfo(&info));
    EXPECT_EQ(1, outer.Held());
    info.pFilter->Release();
    EXPECT_EQ(0, outer.Held());
}

TEST(Owners, SourceThreadHandleIsClosedAtEveryStop)
{
    struct Case {
        const char* label;
        bool failStart;
    };
    const Case cases[] = {
        {"frames flowing", false},
        {"OnThreadStart failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Made<FrameSource> source(new FrameSource);
        ASSERT_EQ(S_OK, source->m_hr);
        source->m_pFrames->m_bFailStart = c.failStart;
        CountingPin downstream(PINDIR_INPUT);  // offers no allocator: the pin makes one
        CMediaType mt = SmallUyvy();
        ASSERT_EQ(S_OK, source->m_pFrames->Connect(&downstream, &mt));

        auto cycle = [&] {
            ASSERT_EQ(S_OK, source->Pause());
            EXPECT_TRUE(source->m_pFrames->ThreadExists());
            Sleep(2);
            ASSERT_EQ(S_OK, source->Stop());
            EXPECT_FALSE(source->m_pFrames->ThreadExists());
        };
        cycle();  // first use may set up lasting handles (COM on a new thread)
        const long before = HandleCount();
        ASSERT_GT(before, 0) << "the process's handles cannot be counted";
        const int cycles = 30;
        for (int i = 0; i < cycles; ++i) cycle();
        const long after = HandleCount();
        // One handle per start would leave `cycles` behind; allow a few for noise
        // from the process's other threads.
        EXPECT_LT(after - before, cycles / 3)
            << before << " handles before, " << after << " after " << cycles << " starts and stops";

        EXPECT_EQ(S_OK, source->m_pFrames->Disconnect());
        EXPECT_EQ(0, downstream.Held());
    }
}
