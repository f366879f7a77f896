// The game's debug log (error.txt).
#pragma once

#include <cstdint>

// ---- Debug log (error.txt) ----
// Lines end in CR LF; a closed log writes nothing.
void FilePrint_Open(const char* gamePath);
void FilePrint_Line(const char* text);
void FilePrint_Close();
int FilePrint_IsOpen();
