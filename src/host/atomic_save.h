// Whole-file saves that never leave a half-written file.
#pragma once

#include <cstddef>
#include <string>

// Writes a new temporary file beside the path ("<path>.<process>-<serial>.tmp"),
// flushes and commits it to disk, then renames it over the path.
// An existing entry that is neither a regular file, a folder nor a link (a device, a
// pipe, a socket) is refused, never replaced.
// False with SDL's error text set when the data did not replace the file.
bool Host_SaveFileAtomic(const char* path, const void* data, size_t length);

// True for a name of the form the saves give their temporary files.
bool Host_IsSaveTemporaryName(const char* name);
// Removes the regular files under the folder (a few levels deep, links not followed)
// named as a save's temporary file: leftovers of a run that ended mid-save. Only for a
// folder no other process saves into (the locked user directory). Returns how many.
int Host_RemoveStaleTemporaries(const char* folder);

// Keeps a stored file the program refused, and will replace, beside it under a name
// that did not exist: "<path>.damaged", else "<path>.damaged-2" and on. Logs (and so
// prints) which file was set aside, why and under which name. False, logged, when it
// is no regular file or cannot be renamed; *keptAs, when given, receives the new path.
bool Host_SetAsideFile(const char* path, const char* why, std::string* keptAs = nullptr);
