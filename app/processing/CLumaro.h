// The program's CLumaro: the wrapper that owns the Lumaro YC range filter
// "Tamsel Lumaro" (created through COM; the filter class of the same name lives
// in filter/CLumaro.h, inside Lumaro.dll, and is never linked into the program).
// Always first in the preview chain; pushes the YC expansion setting into the
// filter before every build.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

class CLumaro {
public:
    explicit CLumaro(IGraphBuilder* graph);
    virtual ~CLumaro();
    void ApplyYCEx();

    ComPtr<IBaseFilter> pFilter;
    CMenu* pMenu;
};
