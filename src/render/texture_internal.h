// Shared by the texture files of the renderer; not for other subsystems.
#pragma once

#include <cstddef>
#include <cstdint>

extern int32_t gnTextureBodfRule;

// Whether the path's base name, without its 4-character extension, ends in `suffix`
// followed by `fromEnd` more characters (compared exactly).
bool Texture_BaseNameEndsWith(const char* path, const char* suffix, size_t fromEnd);
