// Class identifiers of the stand-ins. Boards and audio devices are numbered: the
// last byte of the identifier is the device's index (0 for the first), so each
// listed device is its own COM class and the registry says which one it is.
#pragma once
#include <windows.h>

namespace standins {

constexpr int MaxBoards = 16;
constexpr int MaxAudioDevices = 16;

inline CLSID BoardClsid(int index)
{
    return {0x5c1a7e00, 0x9b3d, 0x4e1f, {0xa1, 0xc2, 0x7d, 0x00, 0xb0, 0xa4, 0x00, static_cast<BYTE>(index)}};
}
inline CLSID AudioClsid(int index)
{
    return {0x5c1a7e01, 0x9b3d, 0x4e1f, {0xa1, 0xc2, 0x7d, 0x00, 0xb0, 0xa4, 0x00, static_cast<BYTE>(index)}};
}
// Companions of a board; made by the board itself, never through COM.
constexpr CLSID CrossbarClsid = {
    0x5c1a7e02, 0x9b3d, 0x4e1f, {0xa1, 0xc2, 0x7d, 0x00, 0xb0, 0xa4, 0x00, 0x00}};
constexpr CLSID TunerClsid = {0x5c1a7e03, 0x9b3d, 0x4e1f, {0xa1, 0xc2, 0x7d, 0x00, 0xb0, 0xa4, 0x00, 0x00}};
// The platform's identifier of the Infinite Pin Tee.
constexpr CLSID InfTeeClsid = {0xf8388a40, 0xd5bb, 0x11d0, {0xbe, 0x5a, 0x00, 0x80, 0xc7, 0x06, 0x56, 0x8e}};

}  // namespace standins
