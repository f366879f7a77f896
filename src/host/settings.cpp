// Stand-in until the settings store lands: every key reads its default.
#include "host/settings.h"

const char* Config_GetString(const char*, const char* defaultValue) { return defaultValue; }
const char* Config_ReadString(const char* key, const char* defaultValue) { return Config_GetString(key, defaultValue); }
int32_t Config_GetInt(const char*, int32_t defaultValue) { return defaultValue; }
int32_t Config_ReadInt(const char* key, int32_t defaultValue) { return Config_GetInt(key, defaultValue); }
bool Config_SetInt(const char*, int32_t) { return false; }
bool Config_WriteIniValue(const char*, const char*, const char*, const char*) { return false; }
