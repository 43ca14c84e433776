// COM-class and filter-mapper registration for DllRegisterServer / DllUnregisterServer.
#pragma once
#include "ClassFactory.h"

// The module (DLL or EXE) into which this layer is linked.
HMODULE ThisModule();

// Registers (reg true) or removes every template of the table: the COM class under
// HKCR\CLSID\{clsid} (InprocServer32 = this module's path, ThreadingModel Both) and,
// for templates with setup data, the filter with IFilterMapper2 in its category.
// Unregistering something that is not registered is not an error. Initialises COM
// on the calling thread for the duration when it is not yet.
HRESULT RegisterServer(const CFactoryTemplate* templates, int count, bool reg);

// The filter-mapper half alone (also used by IAMovieSetup): registers the filter
// of setup in its category, or removes it.
HRESULT RegisterFilterSetup(const FilterSetup& setup, bool reg);
