// Whole-file saves that never leave a half-written file.
#pragma once

#include <cstddef>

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
