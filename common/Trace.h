// A developer's trace at the places where a failure is ignored on purpose but
// leaves a visible gap (a black window, a missing branch of the graph): one line
// through OutputDebugStringA, read with a debug-output viewer on Windows or with
// WINEDEBUG=+debugstr under Wine. It changes no behaviour.
#pragma once
#include <windows.h>

inline void TraceFailure(const char* what)
{
    char line[300];
    wsprintfA(line, "Vireska: %.280s\n", what);
    OutputDebugStringA(line);
}

inline void TraceFailure(const char* what, HRESULT hr)
{
    char line[300];
    wsprintfA(line, "Vireska: %.260s (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    OutputDebugStringA(line);
}
