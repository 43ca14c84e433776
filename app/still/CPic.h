// Still pictures: one frame grabbed from the graph, converted to RGB and
// written as BMP or JPEG.
#pragma once
#include <windows.h>

class CMenu;

class CPic {
public:
    CPic();
    virtual ~CPic();
    CMenu* pMenu;
};
