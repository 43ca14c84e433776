// Class and interface identifiers of the stand-in compressors, shared by the
// filters, their registration and the tests.
#pragma once
#include <unknwn.h>
#include <mmreg.h>
#include "common/VideoFormat.h"

namespace standins {

// "Stand-in Motion JPEG Compressor": compresses itself, offers a property page.
inline const CLSID MjpegFilterClsid = {
    0x34E9F4A3, 0x0FA0, 0x4D9A, {0x8C, 0x00, 0x80, 0x0E, 0xD9, 0xF6, 0xB0, 0x51}};
// Its property page.
inline const CLSID MjpegPageClsid = {
    0xCD38EC7A, 0xD09A, 0x4FA1, {0x9B, 0x38, 0x2B, 0xF0, 0x4E, 0x53, 0x69, 0x3F}};
// "Stand-in Motion JPEG (VfW dialogs)": the installed Video for Windows codec
// behind a filter that answers IAMVfwCompressDialogs.
inline const CLSID VfwMjpegFilterClsid = {
    0xBF90FEB9, 0xDA52, 0x46BA, {0x81, 0xB5, 0x54, 0x8F, 0x4A, 0x39, 0xB1, 0x4F}};
// "Stand-in IMA ADPCM": 16-bit PCM to IMA ADPCM.
inline const CLSID ImaAdpcmFilterClsid = {
    0x2D09B8D7, 0x9F88, 0x4CEE, {0xB9, 0x8C, 0xE2, 0xEB, 0x5E, 0x5B, 0xAF, 0xF5}};
// "Stand-in Motion JPEG (repacked input)": the Motion JPEG compressor taking
// only the repacked subtype below, which no filter of the graph makes.
inline const CLSID RepackedMjpegClsid = {
    0x51899CD9, 0xB733, 0x40F8, {0xAF, 0x9F, 0xF7, 0x14, 0xBD, 0xF8, 0x5A, 0xCF}};
// "Stand-in UYVY repacker": UYVY in, the same bytes out as the repacked
// subtype. A COM class only: a test enters it in the filter mapper.
inline const CLSID RepackerClsid = {
    0xF7A82DEE, 0x6803, 0x4A44, {0x84, 0x5E, 0xE7, 0x71, 0x96, 0xFE, 0x5F, 0xB6}};
// Listed in the categories but never registered as COM classes: their monikers
// cannot be bound.
inline const CLSID UnusableVideoClsid = {
    0x57E97DA3, 0x0767, 0x4CA2, {0x8A, 0xFB, 0x9D, 0xD3, 0x05, 0x08, 0xD1, 0x8E}};
inline const CLSID UnusableAudioClsid = {
    0x71C4BF44, 0x2B21, 0x452E, {0xB7, 0xDB, 0x81, 0xBE, 0xB8, 0x97, 0x54, 0x30}};

// The quality of the Motion JPEG compressor, 1 to 100; its property page and
// the tests set it.
inline const IID IID_IStandInQuality = {
    0xF7FC1C64, 0xEBFD, 0x4558, {0x8F, 0xE1, 0xF9, 0x7F, 0x30, 0xF5, 0x18, 0x45}};
struct IStandInQuality : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetQuality(int* quality) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetQuality(int quality) = 0;
};

// Friendly names in the compressor categories.
inline constexpr const wchar_t* MjpegFilterName = L"Stand-in Motion JPEG Compressor";
inline constexpr const wchar_t* VfwMjpegFilterName = L"Stand-in Motion JPEG (VfW dialogs)";
inline constexpr const wchar_t* ImaAdpcmFilterName = L"Stand-in IMA ADPCM";
inline constexpr const wchar_t* RepackedMjpegName = L"Stand-in Motion JPEG (repacked input)";
inline constexpr const wchar_t* RepackerName = L"Stand-in UYVY repacker";
inline constexpr const wchar_t* UnusableVideoName = L"Stand-in unusable video compressor";
inline constexpr const wchar_t* UnusableAudioName = L"Stand-in unusable audio compressor";

constexpr DWORD FourccMjpg = video::Fourcc('M', 'J', 'P', 'G');
inline const GUID SubtypeMjpg = {
    FourccMjpg, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// UYVY's layout under a code of its own.
constexpr DWORD FourccRepacked = video::Fourcc('R', 'P', 'K', 'Y');
inline const GUID SubtypeRepacked = {
    FourccRepacked, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline const GUID SubtypeImaAdpcm = {
    WAVE_FORMAT_IMA_ADPCM, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

}  // namespace standins

// ComPtr::QueryTo takes the IID from the type.
template <>
inline const GUID& __mingw_uuidof<standins::IStandInQuality>()
{
    return standins::IID_IStandInQuality;
}
