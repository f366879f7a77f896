// The settings file (skarvold.ini) and the settings store read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// Keys are "section.name" in lower case (lower-cased on lookup).
const char* Config_GetString(const char* key, const char* defaultValue);
int32_t Config_GetInt(const char* key, int32_t defaultValue);

// Every setting the program reads, with its default: the one place defaults are
// stated (the template's commented lines show the same values).
struct SettingDefault {
  const char* key;
  const char* value;  // null: no default (the setting is unset until written)
};
extern const SettingDefault gaSettingDefaults[];
extern const int gnSettingDefaultCount;
// The table's entry for the key; null for a key the program does not read.
const SettingDefault* Config_FindDefault(const char* key);
// The value, or the table's default (integers: 0 for a setting without one).
const char* Config_GetString(const char* key);
int32_t Config_GetInt(const char* key);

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
// section (names compared as the reader keys them) replaced, keeping its inline
// comment, later ones dropped, else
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
// The store from the file as written, without the range check and its log lines:
// start-up's first look (for paths.data) before the log is open, so that each value
// out of range is named once, by the Config_Read that follows.
bool Config_ReadUnchecked(const char* userDir);

// ---- Ranges ----
// True when the value is within the key's range. Else *why says what is wrong ("is
// outside 30 to 150") and *used is what stands in for it (the nearest end of the
// range, or the default for a value that is no number or no known word); an unknown
// key gives false with *used left alone.
bool Config_CheckValue(const char* key, const char* value, std::string* used, std::string* why);
// Puts every value of the store into its range, one log line per value changed, and
// names each unknown key once. Config_Read does this after reading the file.
void Config_CheckStore();
// The store's values by full key.
std::map<std::string, std::string> Config_GetStoreCopy();
// Visits every value of the store, in the order the keys were first read; the visitor
// may change a visited value (Config_SetStoreValue) but add no key.
void Config_ForEachStoreValue(const std::function<void(const std::string& key, const std::string& value)>& visit);

// Empties the store.
void Config_Clear();

// Moves whenever the store changes: a reader that keeps a value reads it again when it moved.
uint32_t Config_GetRevision();

// Reads settings text into the store (on top of what it holds); a UTF-8 byte-order
// mark at the start is skipped, and so is a comment after a value (a ';' or '#'
// that follows a blank).
void Config_ParseText(const char* text, size_t length);

// The file written on the first start.
const char* Config_GetTemplate();

// A copy with the ASCII letters lower-cased (null gives "").
std::string Host_LowerCopy(const char* text);
