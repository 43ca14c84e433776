// The file names of recordings: the recording itself in the chosen folder,
// named by the local time at its start, and the writer's idle target in the
// working directory (or the temporary folder). Paths are ANSI strings;
// DirectShow gets them as UTF-16.
#pragma once
#include <windows.h>

// "<folder>\Cap<yyyymmddhhmmss>.avi" for the local time now, or with a suffix
// when that file exists (see FreePath); false (and an empty out) when no free
// name fits MAX_PATH.
bool BuildRecPath(const char* folder, char out[MAX_PATH]);
// "<folder>\<stem>.<ext>", or "<folder>\<stem>_<n>.<ext>" with the first n from
// 2 to 99 whose file does not exist: a name can exist after two files in one
// second or a clock set back, and no file is ever overwritten. False (and an
// empty out) when none is free or the path does not fit size.
bool FreePath(const char* folder, const char* stem, const char* ext, char* out, size_t size);
// "<current directory>\Vireska.tmp", cut to MAX_PATH; in the user's temporary
// folder when the working directory cannot keep the settings.
void BuildTmpPath(char out[MAX_PATH]);
// The ANSI path as UTF-16, terminating NUL included.
void WidePath(const char* path, WCHAR out[MAX_PATH]);

enum class RecFolderProblem { None, TooLong, Missing, NotWritable };
// Whether a recording can be written into folder: the name fits, the folder
// exists, and a file can be created in it (a probe file, deleted at once).
RecFolderProblem CheckRecFolder(const char* folder);
