// The four COM exports of a filter DLL over its factory-template table. Use one of
// the macros once, at namespace scope, in the DLL's entry file (and list the exports
// in its .def file). templates and count are expressions, evaluated on every call.
#pragma once
#include "ClassFactory.h"
#include "Register.h"

// DllGetClassObject and DllCanUnloadNow, for a DLL that registers itself in its
// own way.
#define STREAMING_CLASS_OBJECT_EXPORTS(templates, count)               \
    STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)  \
    {                                                                  \
        return GetClassObject((templates), (count), clsid, riid, ppv); \
    }                                                                  \
    STDAPI DllCanUnloadNow()                                           \
    {                                                                  \
        return CanUnloadNow();                                         \
    }

// All four: DllRegisterServer / DllUnregisterServer register or remove every
// template of the table with RegisterServer.
#define STREAMING_DLL_EXPORTS(templates, count)             \
    STREAMING_CLASS_OBJECT_EXPORTS(templates, count)        \
    STDAPI DllRegisterServer()                              \
    {                                                       \
        return RegisterServer((templates), (count), true);  \
    }                                                       \
    STDAPI DllUnregisterServer()                            \
    {                                                       \
        return RegisterServer((templates), (count), false); \
    }
