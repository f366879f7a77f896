// The settings file (skarvold.ini) and the settings store read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Keys are "section.name" in lower case (lower-cased on lookup).
const char* Config_GetString(const char* key, const char* defaultValue);
const char* Config_ReadString(const char* key, const char* defaultValue);
int32_t Config_GetInt(const char* key, int32_t defaultValue);
int32_t Config_ReadInt(const char* key, int32_t defaultValue);

// Writes the value into the user directory's skarvold.ini; the store takes the new
// value even when the file could not be written.
bool Config_SetInt(const char* key, int32_t value);

// Sets the value in the store only, leaving the file alone (for an answer the file
// could not take, so it still holds for this run).
void Config_SetStoreValue(const char* key, const char* value);

// Replaces (or adds) the one line "name = value" of the section in the file at `path`
// and saves it atomically; other lines and comments stay. The store changes only when
// the file was written. False with SDL's error text set.
bool Config_WriteIniValue(const char* path, const char* section, const char* name, const char* value);

// The text of a settings file after that change: the first "name = ..." line of the
// section (names compared as the reader keys them) replaced, later ones dropped, else
// the line put first in the section or the section added at the end; LF line ends.
std::string Config_RewriteIniText(std::string_view text, const char* section, const char* name, const char* value);

// Start-up: the user directory (ending in "/") + "skarvold.ini". Writes the template
// when the file does not exist, then reads it into a fresh store. False when the file
// could not be read: the store is then empty and every reader uses its default.
bool Config_Load(const char* userDir);
// The two halves of Config_Load. Config_WriteTemplate: true when the file exists or the
// template was written (else SDL's error text is set). Config_Read: a fresh store from
// the file; false when it could not be read.
bool Config_WriteTemplate(const char* userDir);
bool Config_Read(const char* userDir);

// Empties the store.
void Config_Clear();

// Moves whenever the store changes: a reader that keeps a value reads it again when it moved.
uint32_t Config_GetRevision();

// Reads settings text into the store (on top of what it holds); a UTF-8 byte-order
// mark at the start is skipped.
void Config_ParseText(const char* text, size_t length);

// The file written on the first start.
const char* Config_GetTemplate();

// A copy with the ASCII letters lower-cased (null gives "").
std::string Host_LowerCopy(const char* text);
