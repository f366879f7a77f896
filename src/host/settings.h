// The settings file (skarvold.ini) and the settings store read from it.
#pragma once

#include <cstdint>

// Keys are "section.name" in lower case (lower-cased on lookup).
const char* Config_GetString(const char* key, const char* defaultValue);
const char* Config_ReadString(const char* key, const char* defaultValue);
int32_t Config_GetInt(const char* key, int32_t defaultValue);
int32_t Config_ReadInt(const char* key, int32_t defaultValue);
bool Config_SetInt(const char* key, int32_t value);
bool Config_WriteIniValue(const char* path, const char* section, const char* name, const char* value);
