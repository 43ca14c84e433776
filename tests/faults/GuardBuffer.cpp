/*
 * Reserves whole pages plus one inaccessible page and places buffers backwards from that page, so
 * the first byte past a buffer faults. Each Place reuses the same memory, so one buffer at a time
 * is meaningful. The guard pages are also listed in a global table that IsGuardAddress searches
 * without locks.
 */
#include "GuardBuffer.h"

#include <atomic>
#include <cstring>

namespace {

constexpr size_t Page = 4096;
constexpr int MaxGuards = 64;

// Guard pages of the live buffers, for the access-violation handler, which must
// not take locks: slots are claimed and cleared atomically.
std::atomic<uintptr_t> g_guards[MaxGuards];

void AddGuard(const void* page)
{
    for (auto& slot : g_guards) {
        // A failed exchange overwrites empty with the slot's value, so it is set anew for each
        // slot.
        uintptr_t empty = 0;
        if (slot.compare_exchange_strong(empty, reinterpret_cast<uintptr_t>(page))) return;
    }
}

void RemoveGuard(const void* page)
{
    for (auto& slot : g_guards) {
        uintptr_t mine = reinterpret_cast<uintptr_t>(page);
        if (slot.compare_exchange_strong(mine, 0)) return;
    }
}

size_t RoundUp(size_t n)
{
    return (n + Page - 1) / Page * Page;
}

}  // namespace

GuardBuffer::GuardBuffer(size_t capacity) : capacity_(capacity)
{
    // Protection works on whole pages, so the end must be page-aligned: capacity 10 gives 4106,
    // rounded up to 8192.
    span_ = RoundUp(capacity + FrontBytes);
    base_ =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, span_ + Page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base_) return;
    end_ = base_ + span_;
    DWORD old = 0;
    VirtualProtect(end_, Page, PAGE_NOACCESS, &old);
    AddGuard(end_);
}

GuardBuffer::~GuardBuffer()
{
    if (!base_) return;
    // The slot is cleared before the memory goes, since a later allocation may get the same
    // address.
    RemoveGuard(end_);
    VirtualFree(base_, 0, MEM_RELEASE);
}

uint8_t* GuardBuffer::Place(size_t size)
{
    if (!base_ || size > capacity_) return nullptr;
    // With span_ 8192 and size 10, the buffer starts at offset 8182 and the pattern fills 4086 to
    // 8181.
    placed_ = end_ - size;
    if (!readOnly_) std::memset(placed_ - FrontBytes, FrontPattern, FrontBytes);
    return placed_;
}

bool GuardBuffer::FrontIntact() const
{
    if (!placed_) return true;
    for (const uint8_t* p = placed_ - FrontBytes; p < placed_; ++p)
        if (*p != FrontPattern) return false;
    return true;
}

bool GuardBuffer::Holds(const void* address) const
{
    const auto* a = static_cast<const uint8_t*>(address);
    return base_ && a >= base_ && a <= end_;
}

void GuardBuffer::FillPicture(uint32_t seed)
{
    if (!base_ || readOnly_) return;
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t* p = base_; p < end_; ++p) {
        // The top byte is taken because the low byte of such a generator repeats every 256 steps.
        x = x * 1664525u + 1013904223u;
        *p = static_cast<uint8_t>(x >> 24);
    }
}

void GuardBuffer::SetReadOnly(bool readOnly)
{
    if (!base_) return;
    DWORD old = 0;
    VirtualProtect(base_, span_, readOnly ? PAGE_READONLY : PAGE_READWRITE, &old);
    readOnly_ = readOnly;
}

bool GuardBuffer::IsGuardAddress(const void* address)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    for (const auto& slot : g_guards) {
        const uintptr_t page = slot.load();
        // Zero marks an empty slot.
        if (page && a >= page && a < page + Page) return true;
    }
    return false;
}
