/*
 * Passes the game's integer setting reads straight to the host's reader.
 */
#include "core/config.h"

#include "host/settings.h"

int32_t Config_ReadInt(const char* key, int32_t defaultValue) { return Config_GetInt(key, defaultValue); }
