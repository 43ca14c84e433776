// The Lumaro filter's control interface and class identifier, for clients that
// create the filter by CoCreateInstance and switch its YC range expansion.
#pragma once
#include <windows.h>
#include <unknwn.h>

// {0FA4FA91-F719-4A66-9D2A-C5CBCAB7B83E}
inline constexpr CLSID CLSID_Lumaro = {
    0x0fa4fa91, 0xf719, 0x4a66, {0x9d, 0x2a, 0xc5, 0xcb, 0xca, 0xb7, 0xb8, 0x3e}};

// {A3BC0FB7-4BBE-4940-9AEC-36259C5667B9}
inline constexpr IID IID_IYCEx = {
    0xa3bc0fb7, 0x4bbe, 0x4940, {0x9a, 0xec, 0x36, 0x25, 0x9c, 0x56, 0x67, 0xb9}};

struct IYCEx : public IUnknown {
    // Expansion on (true) or plain copy (false), from the next sample on. The
    // argument is one byte wide. Always S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetYCEx(bool on) = 0;
};
__CRT_UUID_DECL(IYCEx, 0xa3bc0fb7, 0x4bbe, 0x4940, 0x9a, 0xec, 0x36, 0x25, 0x9c, 0x56, 0x67, 0xb9)
