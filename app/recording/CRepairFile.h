// A Win32 file as the repair of unfinished recordings reads and writes it
// (the recording, or the file of bytes the repair keeps).
#pragma once
#include <windows.h>
#include "FileAccess.h"
#include "common/Owners.h"

class CRepairFile : public avirepair::FileAccess {
public:
    CRepairFile() = default;
    virtual ~CRepairFile();

    enum class Mode { Read, Write, Create };
    // Read and Write open an existing file, Write and Create for this process
    // alone; Create makes the file when it is missing.
    bool Open(const char* path, Mode mode);
    void Close() { File.Reset(); }

    uint64_t Size() override;
    bool ReadAt(uint64_t pos, void* data, size_t length) override;
    bool WriteAt(uint64_t pos, const void* data, size_t length) override;
    bool Truncate(uint64_t size) override;
    bool Flush() override;

private:
    bool Seek(uint64_t pos);
    UniqueHandle File;
};
