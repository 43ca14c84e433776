#include "AviWalk.h"

#include <windows.h>
#include <cstring>

namespace {

std::vector<uint8_t> ReadShared(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER size = {};
    GetFileSizeEx(h, &size);
    std::vector<uint8_t> data(size_t(size.QuadPart));
    DWORD got = 0;
    if (!data.empty() && !ReadFile(h, data.data(), DWORD(data.size()), &got, nullptr)) got = 0;
    data.resize(got);
    CloseHandle(h);
    return data;
}

uint32_t U32(const std::vector<uint8_t>& d, uint64_t at)
{
    uint32_t v = 0;
    if (at + 4 <= d.size()) memcpy(&v, d.data() + at, 4);
    return v;
}

std::string Id(const std::vector<uint8_t>& d, uint64_t at)
{
    return at + 4 <= d.size() ? std::string(reinterpret_cast<const char*>(d.data() + at), 4) : std::string();
}

}  // namespace

AviWalk WalkAvi(const std::string& path)
{
    AviWalk w;
    std::vector<uint8_t> d = ReadShared(path);
    w.fileSize = d.size();
    uint64_t at = 0;
    while (at + 12 <= d.size() && Id(d, at) == "RIFF") {
        AviWalk::Part part{Id(d, at + 8), U32(d, at + 4), 0};
        uint64_t end = part.size ? at + 8 + part.size : d.size();
        for (uint64_t o = at + 12; o + 8 <= end && o + 8 <= d.size();) {
            std::string id = Id(d, o);
            uint32_t size = U32(d, o + 4);
            if (id == "LIST" && Id(d, o + 8) == "movi") {
                part.moviSize = size;
                uint64_t mend = size ? o + 8 + size : end;
                for (uint64_t m = o + 12; m + 8 <= mend && m + 8 <= d.size();) {
                    std::string mid = Id(d, m);
                    uint32_t msize = U32(d, m + 4);
                    if (m + 8 + msize > d.size()) break;  // a chunk still being written
                    w.chunks[mid]++;
                    // An empty chunk is a dropped frame's: it has no first bytes.
                    if (mid == "00dc" && msize >= 4) w.firstBytes.push_back(U32(d, m + 8));
                    m += 8 + msize + (msize & 1);
                }
                o = mend;
                continue;
            }
            if (id == "LIST" && Id(d, o + 8) == "hdrl") {
                for (uint64_t h = o + 12; h + 8 <= o + 8 + size;) {
                    std::string hid = Id(d, h);
                    uint32_t hsize = U32(d, h + 4);
                    if (hid == "avih") w.avihFrames = U32(d, h + 8 + 16);
                    if (hid == "LIST" && Id(d, h + 8) == "odml") w.dmlhFrames = U32(d, h + 20);
                    h += 8 + hsize + (hsize & 1);
                }
            }
            w.chunks[id]++;
            o += 8 + size + (size & 1);
        }
        w.parts.push_back(part);
        if (!part.size) break;
        at += 8 + part.size + (part.size & 1);
    }
    w.complete = !w.parts.empty() && at == d.size() && w.parts.back().size != 0;
    return w;
}
