// The Lumaro YC range filter's identity and its control interface, shared by the
// filter DLL and the program that drives it.
#pragma once
#include <unknwn.h>

// {0FA4FA91-F719-4A66-9D2A-C5CBCAB7B83E}
inline const CLSID CLSID_Lumaro =
    {0x0FA4FA91, 0xF719, 0x4A66, {0x9D, 0x2A, 0xC5, 0xCB, 0xCA, 0xB7, 0xB8, 0x3E}};

// {A3BC0FB7-4BBE-4940-9AEC-36259C5667B9}
inline const IID IID_IYCEx =
    {0xA3BC0FB7, 0x4BBE, 0x4940, {0x9A, 0xEC, 0x36, 0x25, 0x9C, 0x56, 0x67, 0xB9}};

struct IYCEx : public IUnknown {
    // Switches the YC range expansion; read once per sample, so a change applies
    // to whole frames. One-byte boolean argument.
    virtual HRESULT STDMETHODCALLTYPE SetYCEx(bool on) = 0;
};
