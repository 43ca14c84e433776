// Little-endian fields and four-character codes of RIFF files.
#pragma once
#include <cstdint>
#include <vector>

namespace avirepair {

constexpr uint32_t Fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

inline uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Get64(const uint8_t* p)
{
    return Get32(p) | uint64_t(Get32(p + 4)) << 32;
}

inline void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v)
{
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

inline void Append32(std::vector<uint8_t>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    Put32(out.data() + out.size() - 4, v);
}
inline void Append64(std::vector<uint8_t>& out, uint64_t v)
{
    Append32(out, uint32_t(v));
    Append32(out, uint32_t(v >> 32));
}

// Chunks start on even offsets: an odd payload is followed by one pad byte.
inline uint64_t PadToWord(uint64_t pos)
{
    return (pos + 1) & ~uint64_t(1);
}

// The largest RIFF size field.
constexpr uint64_t MaxRiffSize = 0xFFFFFFFFull;

namespace cc {
constexpr uint32_t RIFF = Fourcc("RIFF"), LIST = Fourcc("LIST"), JUNK = Fourcc("JUNK");
constexpr uint32_t AVI = Fourcc("AVI "), AVIX = Fourcc("AVIX");
constexpr uint32_t hdrl = Fourcc("hdrl"), strl = Fourcc("strl"), odml = Fourcc("odml");
constexpr uint32_t movi = Fourcc("movi"), rec = Fourcc("rec ");
constexpr uint32_t avih = Fourcc("avih"), strh = Fourcc("strh"), indx = Fourcc("indx");
constexpr uint32_t dmlh = Fourcc("dmlh"), idx1 = Fourcc("idx1");
constexpr uint32_t vids = Fourcc("vids"), auds = Fourcc("auds");
}  // namespace cc

}  // namespace avirepair
