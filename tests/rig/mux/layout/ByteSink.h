// Where CAviFile puts its bytes: positioned writes into the file being made.
// Portable: no Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes size bytes at the file offset. False when the bytes could not be written.
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    // Passes on what was written so far (a sink may gather contiguous writes).
    virtual bool Flush() = 0;
};
