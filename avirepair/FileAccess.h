// The few file operations a repair needs, so the repair itself stays portable:
// the program gives it a Win32 file, the native tests a file in memory.
#pragma once
#include <cstddef>
#include <cstdint>

namespace avirepair {

class FileAccess {
public:
    virtual ~FileAccess() = default;
    virtual uint64_t Size() = 0;
    // Each returns false unless the whole range was read or written.
    virtual bool ReadAt(uint64_t pos, void* data, size_t length) = 0;
    virtual bool WriteAt(uint64_t pos, const void* data, size_t length) = 0;
    // Cuts or extends the file to the given size.
    virtual bool Truncate(uint64_t size) = 0;
    // Returns once everything written so far is on the disk.
    virtual bool Flush() = 0;
};

}  // namespace avirepair
