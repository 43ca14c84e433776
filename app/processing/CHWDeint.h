// Owner of the optional hardware-deinterlace filter "HWDeint", used only when
// HWDeint.ini switches it on and it can be created.
#pragma once
#include <windows.h>
#include <strmif.h>
#include "common/ComPtr.h"

class CMenu;

class CHWDeint {
public:
    explicit CHWDeint(IGraphBuilder* graph);
    virtual ~CHWDeint();

    ComPtr<IBaseFilter> pFilter;  // null when not in use
    CMenu* pMenu;
};
