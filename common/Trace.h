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

// An ignored result that leaves a trace when it fails, in the manner of a
// LOG_IF_FAILED: the program goes on exactly as with Ignore, and a failure
// writes the expression, the HRESULT and the place. It evaluates its argument
// once and hands the result on, so a caller may still look at it. A target that
// uses it maps its source root away (-fmacro-prefix-map), so the place reads as
// a path of the tree.
#define TRACE_IF_FAILED(expr) TraceIfFailed((expr), #expr, __FILE__, __LINE__)

inline HRESULT TraceIfFailed(HRESULT hr, const char* expr, const char* file, int line)
{
    if (FAILED(hr)) {
        char text[1024];
        wsprintfA(text, "Vireska: %.200s(%d): %.600s failed (0x%08lX)\n", file, line, expr,
                  static_cast<unsigned long>(hr));
        OutputDebugStringA(text);
    }
    return hr;
}
