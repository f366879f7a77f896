// Whole-file saves that never leave a half-written file.
#pragma once

#include <cstddef>

// Writes a new temporary file beside the path ("<path>.<process>-<serial>.tmp"),
// flushes and commits it to disk, then renames it over the path.
// False with SDL's error text set when the data did not replace the file.
bool Host_SaveFileAtomic(const char* path, const void* data, size_t length);
