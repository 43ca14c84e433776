// Class and interface identifiers of the processing filters in TamselFilters.dll,
// and their control interfaces. Included by the program's wrappers as well as by
// the filters themselves, so it needs nothing but the COM headers.
#pragma once
#include <unknwn.h>

// "Tamsel Deint": deinterlacer with three methods chosen by IDeintCtrl::SetMode.
inline const CLSID CLSID_Deint = {
    0x38312B85, 0x6445, 0x4119, {0x9B, 0xC0, 0xE9, 0xCD, 0xBC, 0xA4, 0x88, 0xC6}};
inline const IID IID_IDeintCtrl = {
    0x34FC95FE, 0x8A05, 0x44D4, {0xBD, 0x92, 0x93, 0x40, 0xDE, 0x22, 0xEA, 0xB2}};

// "Tamsel Smooth": edge-preserving smoothing, told by ISmoothCtrl::SetMode what
// runs before it.
inline const CLSID CLSID_Smooth = {
    0x0A30D910, 0x225E, 0x452C, {0x95, 0x65, 0x86, 0xA0, 0x16, 0x7B, 0x8E, 0xA5}};
inline const IID IID_ISmoothCtrl = {
    0x2D016A47, 0x4BB6, 0x4B14, {0x87, 0xC5, 0x80, 0xFF, 0x62, 0xF5, 0x16, 0xB5}};

// "HWDeint": motion-adaptive deinterlacer at the field rate; no control interface.
inline const CLSID CLSID_HWDeint = {
    0x15061C3B, 0xC7B0, 0x467C, {0xAF, 0xCC, 0xFF, 0xB3, 0x03, 0xBA, 0x41, 0x63}};

// Deinterlace methods for IDeintCtrl::SetMode.
enum DeintMode : int {
    // Each field becomes a frame of its own (twice the frame rate), its lines in
    // the upper half of the frame and the lower half black: the renderer stretches
    // the upper half to full height.
    DeintMode_Fields = 0,
    // Both fields blended into one frame with dimmed odd lines, like a picture tube.
    DeintMode_CrtLook = 1,
    // 3:2 pulldown removed: film frames at 24000/1001 frames per second; video
    // without that cadence comes out as motion-adaptive frames at the field rate.
    DeintMode_InverseTelecine = 2,
};

// Flags for ISmoothCtrl::SetMode.
enum SmoothFlags : int {
    SmoothFlag_FieldsInUpperHalf = 1,  // input comes from DeintMode_Fields
    SmoothFlag_PspWindow = 2,          // only the 480 x 270 PSP window is shown
};

struct IDeintCtrl : public IUnknown {
    // mode: a DeintMode. E_INVALIDARG for any other value (the method is kept).
    // Takes effect from the next sample; call it while the graph is stopped.
    virtual HRESULT STDMETHODCALLTYPE SetMode(int mode) = 0;
    // The method in force: the last mode SetMode accepted, DeintMode_Fields
    // until then. E_POINTER for a null pointer.
    virtual HRESULT STDMETHODCALLTYPE GetMode(int* mode) = 0;
};
__CRT_UUID_DECL(IDeintCtrl, 0x34FC95FE, 0x8A05, 0x44D4, 0xBD, 0x92, 0x93, 0x40, 0xDE, 0x22, 0xEA, 0xB2)

struct ISmoothCtrl : public IUnknown {
    // flags: SmoothFlags; unknown bits are ignored.
    virtual HRESULT STDMETHODCALLTYPE SetMode(int flags) = 0;
    // The flags in force (without the unknown bits), 0 until SetMode. E_POINTER
    // for a null pointer.
    virtual HRESULT STDMETHODCALLTYPE GetMode(int* flags) = 0;
};
__CRT_UUID_DECL(ISmoothCtrl, 0x2D016A47, 0x4BB6, 0x4B14, 0x87, 0xC5, 0x80, 0xFF, 0x62, 0xF5, 0x16, 0xB5)
