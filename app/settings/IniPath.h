// Every INI file of the program lives in the process's current directory (not
// the executable's folder), joined to the bare file name with "%s\\%s".
#pragma once
#include <windows.h>

// Writes "<current directory>\<name>" into out (MAX_PATH characters).
void IniPath(const char* name, char out[MAX_PATH]);
