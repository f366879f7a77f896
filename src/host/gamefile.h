// The game's file access: old Windows-style game paths resolved case-blind under the
// user directory (read first, the only place written) and the data folder (read only),
// atomic saves, a wildcard lister, the load-error box and the whole-file loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// ---- Path resolution (host layer) ----
using GameFile_ComponentList = std::vector<std::string>;

// Drive skipped, "/" and "\" separate, "." dropped, ".." removes the previous component
// and never climbs above the root.
void GameFile_SplitPath(GameFile_ComponentList* out, const char* gamePath);
// The real path of an existing entry under the root, matched case-blind; empty when missing.
void GameFile_ResolveUnder(std::string* out, const std::string& root, const GameFile_ComponentList& components);
// User directory first, then the data folder; empty when neither holds the entry.
void GameFile_ResolveForRead(std::string* out, const char* gamePath);
// The real path under the user directory, reusing the on-disk case of existing entries
// and creating missing directories; empty when there is no user directory or no component.
void GameFile_ResolveForWrite(std::string* out, const GameFile_ComponentList& components);
// The cached listing of a real directory (lower-cased name -> on-disk name), read from
// disk on first use; empty when the directory cannot be read.
const std::map<std::string, std::string>& GameFile_GetListing(const std::string& directory);
// Forgets every directory listing (after the data folder changed or a file was removed).
void GameFile_ClearDirectoryCache();

// ---- Game-path operations (game layer) ----
struct GameFileHandle;

bool GameFile_Resolve(const char* gamePath, int forWriting, char* out, size_t outSize);
// The same without a buffer limit (the host's own callers use this one).
bool GameFile_ResolveReal(const char* gamePath, int forWriting, std::string* out);
const char* GameFile_GetLastMissing();
GameFileHandle* GameFile_Open(const char* gamePath, int mode);  // mode 1 writes, anything else reads
void GameFile_Close(GameFileHandle* handle);
uint32_t GameFile_Read(GameFileHandle* handle, void* buffer, uint32_t length);
uint32_t GameFile_Write(GameFileHandle* handle, const void* data, uint32_t length);
int32_t GameFile_Seek(GameFileHandle* handle, int32_t offset, int origin);  // 1 current, 2 end, else start
uint32_t GameFile_GetSize(GameFileHandle* handle);                          // 0xffffffff on failure
int GameFile_Flush(GameFileHandle* handle);
bool GameFile_Exists(const char* gamePath);
bool GameFile_Delete(const char* gamePath);
// Read modes open regular files only (a folder fails with errno EISDIR, a pipe, device or
// socket with ENODEV) and never wait on a pipe.
FILE* Host_OpenFileUtf8(const char* realPath, const char* mode);
// A whole regular file of the user's or the data folder; false with the reason in *why
// ("is a folder", "permission denied", "is a dangling link"...).
bool Host_ReadRegularFile(const char* realPath, std::string* content, std::string* why);
bool Host_ReadRegularFileBytes(const char* realPath, std::vector<uint8_t>* content, std::string* why);
// Why an open for reading failed with the errno given, in words for a message.
std::string Host_DescribeReadFault(const char* realPath, int error);
// A new file for writing ("wb"); fails with errno EEXIST when anything, a link
// included, is already at the path, so nothing is ever written through a link.
FILE* Host_CreateFileUtf8(const char* realPath);
// A fresh file for writing in place of a regular file or a link at the path (the
// link itself goes, never its target); anything else there (a folder, a device, a
// pipe) is refused with errno EEXIST. Nothing is written through a link.
FILE* Host_ReplaceFileUtf8(const char* realPath);
bool GameFile_SaveAtomic(const char* gamePath, const void* data, uint32_t length);
// A stored file that is there but cannot be read is left alone: saves to its path are
// refused (logged once) until a later load reads it.
void GameFile_HoldUnreadable(const char* realPath);
void GameFile_ReleaseHeld(const char* realPath);
// A stored file of the user directory that the game refused and will write afresh, set
// aside as Host_SetAsideFile does; a file of the data folder is never touched. False
// when there is no such file in the user directory or it could not be renamed.
bool GameFile_SetAside(const char* gamePath, const char* why);
// 1 saved, 2 not saved but a file exists at the path, 0 not saved and no file.
int GameFile_Save(const char* gamePath, int prefixFlag, const void* data, uint32_t length);
// Regular files of the directory matching the pattern ("*.rcs"), both roots merged, the
// user directory's spelling winning, as the disk holds them now; stops when the callback
// returns 0.
void GameFile_ForEachMatch(const char* directoryGamePath, const char* pattern,
                           int (*callback)(const char* fileName, void* userData), void* userData);

// ---- Load-error box ----
// Retry/Cancel box naming the last missing game path: 1 for Retry, 0 for another button;
// Cancel ends the program.
int GameFile_ReportLoadError();
// The same box for a file that was found but could not be used.
int GameFile_ReportUnreadable(const char* gamePath);
// Names what asks for the files loaded from now on ("the trackside models of …"); the
// box then names it in place of the advice to check the installation. Null clears it.
void GameFile_SetLoadRequester(const char* what);
// The text with control characters written as \xNN.
std::string GameFile_EscapeControls(const std::string& text);
// The box title for an install language name (case-blind; unknown names give English).
const char* GameFile_GetLoadErrorTitle(const char* language);

// ---- Whole files ----
// The file's content, or the payload of its "CMPR" header, in a block from Util_Alloc
// (one zero byte follows the content). Optional files (flag non-zero) give null when
// missing or damaged; a required file holds the program in the load-error box.
void* GameFile_LoadWhole(const char* gamePath, int optional);
uint32_t GameFile_GetLastLoadSize();
// Whether the last whole-file load found its file but refused it (damaged, unreadable),
// as opposed to loading it or finding none.
bool GameFile_WasLastLoadRefused();

// The "CMPR" header of a whole file: true when the first 8 bytes are the magic and
// a size; the size goes to *payloadSize.
bool GameFile_ParseCmprHeader(const uint8_t* data, size_t size, uint32_t* payloadSize);

// The two roots every game path resolves under: the user directory (read first, the
// only one written) and the game data folder. Start-up hands them over once it has
// settled them; an empty root is never searched.
void GameFile_SetRoots(const char* userDir, const char* dataDir);
