// Every INI file of the program lives in the process's current directory (not
// the executable's folder), joined to the bare file name with "%s\\%s".
#pragma once
#include <windows.h>

// Writes "<current directory>\<name>" into out (MAX_PATH characters). False,
// with out empty, when the joined path does not fit: a cut path would name
// another file (or the folder itself), so callers then read their defaults
// and write nothing.
bool IniPath(const char* name, char out[MAX_PATH]);

// Setting.ini fits: the settings can be kept in the current directory.
bool SettingsFileFits();
