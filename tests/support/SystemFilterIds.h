// Class identifiers of the system's Sample Grabber and Null Renderer, which the
// SDK headers do not declare; the strmiids import library defines them.
#pragma once
#include <windows.h>

extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;
