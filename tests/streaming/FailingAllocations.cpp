#include "FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {

thread_local int passesLeft = -1;  // -1: disarmed
thread_local bool failed = false;

bool FailNow()
{
    if (passesLeft < 0) return false;
    if (passesLeft-- > 0) return false;
    failed = true;
    return true;
}

void* Allocate(std::size_t size)
{
    return std::malloc(size ? size : 1);
}

}  // namespace

namespace testsupport {

void FailAllocationAfter(int allocationsToPass)
{
    failed = false;
    passesLeft = allocationsToPass;
}

bool AllocationFailureHappened()
{
    passesLeft = -1;
    return failed;
}

}  // namespace testsupport

void* operator new(std::size_t size)
{
    void* p = FailNow() ? nullptr : Allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return FailNow() ? nullptr : Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept
{
    return operator new(size, t);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
