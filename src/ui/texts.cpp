// The text table: language files cut in place into strings, looked up by number; and
// the case forms of the game fonts' character set.
#include <cstring>

#include "core/sequence.h"
#include "host/host.h"
#include "ui/ui.h"

namespace {

// Cuts each language's buffer in place into zero-terminated strings and keeps pointers to them in
// one flat array, a row per language. Text_BuildTable comes first; selecting a language only moves
// the row offset that lookups add to the number. The buffers must outlive the table, since its
// strings lie inside them. Text_CacheFixedStrings stores pointers too, so it has to run again
// after a new build or a language change. The case functions use none of this and rewrite the
// caller's text byte by byte.
struct TextTable {
  const char** strings;  // languages x strings per language
  int32_t rowOffset;
  int32_t stringsPerLanguage;
  uint8_t currentLanguage;
  uint8_t languageCount;
};

TextTable gsTextTable;
char* gpTextSpill = nullptr;  // copies of strings that ran into their buffer's end
const char* gapFixedStrings[3] = {kTextInvalid, kTextInvalid, kTextInvalid};

const char* Lookup(int id) {
  const TextTable& t = gsTextTable;
  if (!t.strings || id < 0 || id >= t.stringsPerLanguage) return kTextInvalid;
  // With 300 texts per language, language 2 has row offset 600 and number 5 reads slot 605. A slot
  // that its buffer was too short to fill is null.
  const char* s = t.strings[t.rowOffset + id];
  return s ? s : kTextInvalid;
}

// Cuts one buffer. A string that reaches the end without a control byte cannot be
// terminated in place (the byte after it belongs to someone else): it is copied into
// the spill block at `spill`, which advances.
void CutBuffer(uint8_t* buffer, uint32_t size, const char** row, int count, char** spill) {
  uint32_t at = 0;
  for (int j = 0; j < count && at < size; ++j) {
    const uint32_t start = at;
    while (at < size && buffer[at] >= 32) ++at;
    if (at < size) {
      // The control byte that ends the string becomes its terminator: AB, CR, LF, CD, LF gives the
      // strings AB and CD.
      buffer[at++] = 0;
      row[j] = reinterpret_cast<const char*>(buffer + start);
      // A run of control bytes separates only once, so an empty string can only come first in a
      // buffer.
      if (j + 1 < count)
        while (at < size && buffer[at] < 32) ++at;
    } else {
      // Happens at most once per buffer, since at has reached size and the loop ends; size + 1
      // bytes of spill are therefore enough.
      const uint32_t length = at - start;
      std::memcpy(*spill, buffer + start, length);
      (*spill)[length] = 0;
      row[j] = *spill;
      *spill += length + 1;
    }
  }
}

// Outside modes 0 and 3 the result is null rather than kTextInvalid, so callers must check for it.
// Car 3 with bases 152 and 194 reads text 155 in mode 0 and 197 in mode 3.
const char* CarText(int car, int frontEndBase, int raceBase) {
  const int mode = Game_GetTopLevelMode();
  if (mode == 0) return Lookup(car + frontEndBase);
  if (mode == 3) return Lookup(car + raceBase);
  return nullptr;
}

// Font case pairs: (byte, replacement) that override the plain case shift.
constexpr uint8_t kUpperSymbols[][2] = {{0xA3, 0x7E}, {0xA9, 0x24}, {0xAE, 0x2A}, {0xB1, 0x7C}, {0xBC, 0xF7},
                                        {0xBD, 0x7B}, {0xBE, 0x7D}, {0xD7, 0x99}, {0xF3, 0xD3}};
constexpr uint8_t kLowerSymbols[][2] = {{0x24, 0xA9}, {0x2A, 0xAE}, {0x7B, 0xBD}, {0x7C, 0xB1}, {0x7D, 0xBE},
                                        {0x7E, 0xA3}, {0x99, 0xD7}, {0xD3, 0xF3}, {0xF7, 0xBC}};

// True tells the caller to skip the plain shift: 0xBC becomes 0xF7, which the upper-case shift
// would otherwise turn into 0xD7.
template <size_t N>
bool Replace(const uint8_t (&table)[N][2], unsigned char* c) {
  for (const auto& pair : table) {
    if (pair[0] == *c) {
      *c = pair[1];
      return true;
    }
  }
  return false;
}

}  // namespace

bool Text_BuildTable(int languageCount, int stringsPerLanguage, uint8_t* const* buffers, const uint32_t* sizes) {
  Text_FreeTable();
  // The old table is already gone when this refuses. The limit of 255 is the most the uint8_t
  // count can hold.
  if (languageCount <= 0 || languageCount > 255 || stringsPerLanguage <= 0) return false;
  uint64_t spillSize = 0;
  for (int i = 0; i < languageCount; ++i)
    if (buffers && buffers[i] && sizes) spillSize += static_cast<uint64_t>(sizes[i]) + 1;
  const uint64_t entries = static_cast<uint64_t>(languageCount) * static_cast<uint64_t>(stringsPerLanguage);
  auto* strings = static_cast<const char**>(Util_Alloc(entries * sizeof(const char*)));
  char* spill = static_cast<char*>(Util_Alloc(spillSize ? spillSize : 1));
  if (!strings || !spill) {
    Util_Free(strings);
    Util_Free(spill);
    Log_Print("text: no memory for a table of %d texts", static_cast<int>(entries));
    return false;
  }
  for (uint64_t i = 0; i < entries; ++i) strings[i] = nullptr;
  // Stored now because CutBuffer moves the local spill on, while the later free needs the block's
  // start.
  gpTextSpill = spill;
  for (int i = 0; i < languageCount; ++i) {
    if (!buffers || !buffers[i] || !sizes) continue;
    CutBuffer(buffers[i], sizes[i], strings + static_cast<size_t>(i) * static_cast<size_t>(stringsPerLanguage),
              stringsPerLanguage, &spill);
  }
  gsTextTable = TextTable{strings, 0, stringsPerLanguage, 0, static_cast<uint8_t>(languageCount)};
  return true;
}

void Text_SelectLanguage(int language) {
  TextTable& t = gsTextTable;
  if (language < 0 || language >= t.languageCount) return;
  t.currentLanguage = static_cast<uint8_t>(language);
  t.rowOffset = language * t.stringsPerLanguage;
}

int Text_GetLanguage() { return gsTextTable.currentLanguage; }

const char* Text_Get(int number) { return Lookup(number); }

int Text_FreeTable() {
  if (gsTextTable.strings) {
    // Frees the pointer array alone; the language buffers are left to the caller.
    Util_Free(gsTextTable.strings);
    gsTextTable = TextTable{};
  }
  Util_Free(gpTextSpill);
  gpTextSpill = nullptr;
  return 1;
}

void Text_CacheFixedStrings() {
  for (int i = 0; i < 3; ++i) gapFixedStrings[i] = Lookup(208 + i);
}

const char* Text_GetFixedString(int index) { return index >= 0 && index < 3 ? gapFixedStrings[index] : kTextInvalid; }

const char* Text_GetCarName(int car) { return CarText(car, 152, 194); }
const char* Text_GetCarLabel(int car) { return CarText(car, 174, 216); }

int Text_PrepareForDisplay(char*, int) { return 0; }

char* Text_ToFontUpper(char* text) {
  if (!text) return text;
  for (auto* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    if (Replace(kUpperSymbols, p)) continue;
    if ((*p >= 'a' && *p <= 'z') || *p >= 0xE0) *p = static_cast<unsigned char>(*p - 32);
  }
  return text;
}

char* Text_ToFontLower(char* text) {
  if (!text) return text;
  for (auto* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    if (Replace(kLowerSymbols, p)) continue;
    // Bit 0x20 is clear throughout both ranges, so setting it adds 32: 0xC9 becomes 0xE9.
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 0xC0 && *p <= 0xDF)) *p = static_cast<unsigned char>(*p | 0x20);
  }
  return text;
}
