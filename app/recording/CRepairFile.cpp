#include "recording/CRepairFile.h"
#include <algorithm>

namespace {

// ReadFile and WriteFile move at most this much per call.
constexpr size_t MaxTransfer = 1u << 30;

}  // namespace

CRepairFile::~CRepairFile() = default;

bool CRepairFile::Open(const char* path, Mode mode)
{
    const DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD share = mode == Mode::Read ? FILE_SHARE_READ : 0;
    const DWORD disposition = mode == Mode::Create ? OPEN_ALWAYS : OPEN_EXISTING;
    File.Reset(CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(File);
}

uint64_t CRepairFile::Size()
{
    LARGE_INTEGER size = {};
    return GetFileSizeEx(File.Get(), &size) ? uint64_t(size.QuadPart) : 0;
}

bool CRepairFile::Seek(uint64_t pos)
{
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(pos);
    return SetFilePointerEx(File.Get(), to, nullptr, FILE_BEGIN) != 0;
}

bool CRepairFile::ReadAt(uint64_t pos, void* data, size_t length)
{
    if (!Seek(pos)) return false;
    for (auto* p = static_cast<char*>(data); length > 0;) {
        DWORD done = 0;
        const DWORD ask = DWORD(std::min(length, MaxTransfer));
        if (!ReadFile(File.Get(), p, ask, &done, nullptr) || done == 0) return false;
        p += done;
        length -= done;
    }
    return true;
}

bool CRepairFile::WriteAt(uint64_t pos, const void* data, size_t length)
{
    if (!Seek(pos)) return false;
    for (auto* p = static_cast<const char*>(data); length > 0;) {
        DWORD done = 0;
        const DWORD ask = DWORD(std::min(length, MaxTransfer));
        if (!WriteFile(File.Get(), p, ask, &done, nullptr) || done != ask) return false;
        p += done;
        length -= done;
    }
    return true;
}

bool CRepairFile::Truncate(uint64_t size)
{
    return Seek(size) && SetEndOfFile(File.Get());
}

bool CRepairFile::Flush()
{
    return FlushFileBuffers(File.Get()) != 0;
}
