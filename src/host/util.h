// Small routines of the game layer: the game's allocator, its random numbers, case
// conversion, number-to-text, old-style path splitting and a shared format buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Allocator ----
// Zeroed blocks from the C heap; freeing a loaded block also frees the records
// converted from it (host/disklayout.h).
void* Util_Alloc(uint64_t size);
// A null block gives a zeroed block; otherwise the C library's realloc (bytes past the
// old size are not cleared). Converted records registered inside the block follow it.
void* Util_Realloc(void* block, uint64_t size);
// Null is ignored.
void Util_Free(void* block);
// Bytes usable in a block from this allocator (at least the size asked for).
size_t Util_GetBlockSize(const void* block);

// ---- Random numbers ----
// One generator for the whole program: seed x 214013 + 2531011, bits 16 to 30.
extern uint32_t gnRandomSeed;
// Scales a Util_Random result to 0..1.
extern const float gnRandomUnit;

int32_t Util_Random();  // 0 to 32767
void Util_SetRandomSeed(uint32_t seed);
uint32_t Util_GetRandomSeed();
// A seed the game takes from a clock. SKARVOLD_SEED (a test aid, a decimal number)
// stands in for the clock, so a scripted run rolls the same weather, rival times and
// computer drivers every time.
uint32_t Util_ClockSeed(uint32_t clock);

// ---- Texts ----
// In place, byte by byte with the C library's tolower/toupper; return the text.
char* Util_StrLower(char* text);
char* Util_StrUpper(char* text);

// Room for any result of Util_IntToText: sign or 32 binary digits, and the terminator.
constexpr size_t kUtilIntTextSize = 34;
// The value's digits in the base (2 to 36; letters lower case). Base 10 writes a minus
// sign; other bases convert a negative value as its 32-bit two's complement. Any other
// base gives the empty text. Returns out.
char* Util_IntToText(int32_t value, char* out, uint32_t base);

// Each output of Util_SplitPath holds at most 255 characters and the terminator.
constexpr size_t kUtilPathPartSize = 256;
// Splits an old Windows-style path into drive ("C:", 3 bytes), directory (with its
// last separator), name and extension (with its dot). Null outputs are skipped.
void Util_SplitPath(const char* path, char* drive, char* directory, char* name, char* extension);

constexpr size_t kUtilFormatStaticSize = 512;
// Formats into one static buffer and returns it; the next call overwrites it. A longer
// text is cut to 511 characters.
char* Util_FormatStatic(const char* format, ...)
#if defined(__MINGW32__)  // checked against the GNU printf MinGW links, not msvcrt's
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
