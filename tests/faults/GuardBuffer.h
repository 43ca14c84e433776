// Memory whose end touches a page that cannot be read or written: a buffer of n
// bytes placed at its end faults on the first byte read or written past it. The
// bytes just before a placed buffer hold a known pattern, so a write in front of
// it shows too.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

class GuardBuffer {
public:
    // Room for buffers of up to capacity bytes.
    explicit GuardBuffer(size_t capacity);
    ~GuardBuffer();
    GuardBuffer(const GuardBuffer&) = delete;
    GuardBuffer& operator=(const GuardBuffer&) = delete;

    size_t Capacity() const { return capacity_; }
    // The start of a buffer of size bytes ending right at the guard page; writes
    // the pattern in front of it (unless read-only).
    uint8_t* Place(size_t size);
    // The pattern in front of the last placed buffer is untouched.
    bool FrontIntact() const;
    // address lies in the room (or at its end, where an empty buffer is placed).
    bool Holds(const void* address) const;
    // All of the room with bytes that differ from row to row and frame to frame
    // (for the source's samples); then, read-only, a write faults as well.
    void FillPicture(uint32_t seed);
    void SetReadOnly(bool readOnly);

    // The guard page of any live GuardBuffer contains address.
    static bool IsGuardAddress(const void* address);

    static constexpr size_t FrontBytes = 4096;
    static constexpr uint8_t FrontPattern = 0xA5;

private:
    uint8_t* base_ = nullptr;  // FrontBytes of pattern, then the room
    uint8_t* end_ = nullptr;   // the guard page
    size_t capacity_ = 0;
    size_t span_ = 0;  // readable and writable bytes from base_
    uint8_t* placed_ = nullptr;
    bool readOnly_ = false;
};
