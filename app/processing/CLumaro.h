// Owner of the Lumaro YC range filter "Tamsel Lumaro", always first in the
// preview chain; pushes the YC expansion setting into it before every build.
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
