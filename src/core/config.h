// The settings the game modules read, under the game's own name for the reader.
#pragma once

#include <cstdint>

// The key's value parsed as a C integer (base from its prefix), or the default when unset.
int32_t Config_ReadInt(const char* key, int32_t defaultValue);
