// Every INI file of the program lives in the process's current directory (not
// the executable's folder), joined to the bare file name with "%s\\%s".
#pragma once
#include <windows.h>

// Writes "<current directory>\<name>" into out (MAX_PATH characters). False,
// with out empty, when the joined path does not fit, or when the ANSI form of
// the current directory does not name it (a character outside the code page
// turns into "?" or a look-alike): a cut or altered path would name another
// file, so callers then read their defaults and write nothing.
bool IniPath(const char* name, char out[MAX_PATH]);

// Whether the working directory can keep the settings. The 64-bit program runs
// asInvoker, so the system redirects no write: a folder under Program Files or
// a read-only one loses every setting unless the program says so.
enum class SettingsPlace {
    Kept,
    TooLong,      // "<folder>\Setting.ini" does not fit MAX_PATH
    NotAnsi,      // the folder's name has characters outside the ANSI code page
    NotWritable,  // Setting.ini cannot be written there
};

// The answer for this process, found at the first call (a write test of
// Setting.ini) and remembered: the working directory does not change.
SettingsPlace WorkingFolderPlace();
