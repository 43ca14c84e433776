// How many rounds a fuzz test runs and from which seed: the test command runs a
// quick sample, scripts/reliability.sh the full figures through the same tests.
#pragma once
#include <windows.h>
#include <cstdlib>

inline int FuzzCount(const char* variable, int fallback)
{
    char text[32] = {};
    if (!GetEnvironmentVariableA(variable, text, sizeof(text))) return fallback;
    int value = std::atoi(text);
    return value > 0 ? value : fallback;
}
