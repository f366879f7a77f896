// The race's texts and fonts: the one language file of the race from the text archive
// and the seven font slots from the resolution archive.
#include <cstdio>

#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "host/host.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "ui/ui.h"

namespace {
constexpr int kRaceTexts = 260;
const uint8_t* gpRaceTextBuffer = nullptr;
}  // namespace

const char* Text_GetRaceLanguageFile(int region, int language) {
  static const char* const kEurope[] = {"genglish", "gfrench", "gspanish", "gitalian", "ggerman"};
  static const char* const kUsa[] = {"gengusa", "gfrench", "gspanish"};
  switch (region) {
    case 1: return language >= 0 && language < 3 ? kUsa[language] : kUsa[0];
    case 2: return "genglish";
    case 3: return "gpolish";
    default: return language >= 0 && language < 5 ? kEurope[language] : kEurope[0];
  }
}

int Text_LoadRaceLanguage() {
  char name[32];
  std::snprintf(name, sizeof name, "%s.txt", Text_GetRaceLanguageFile(GameInfo_GetRegion(), GameInfo_GetLanguage()));
  RaceTrace_Line("texts %s", name);
  uint8_t found = 0;
  uint32_t size = 0;
  uint8_t* data = Archive_Find(Text_GetArchive(), name, &found, &size, 0);
  if (!data) {
    Log_Print("race: the race's text \"%s\" is missing", name);
    return 0;
  }
  if (!Text_BuildTable(1, kRaceTexts, &data, &size)) return 0;
  gpRaceTextBuffer = data;
  Cleanup_Push(Text_FreeRaceLanguage);
  return 1;
}

// The buffer lies inside the text archive, which is released on its own.
int Text_FreeRaceLanguage() {
  gpRaceTextBuffer = nullptr;
  Text_FreeTable();
  return 1;
}

void Font_LoadGameFonts() {
  static const char kFonts[7][20] = {"general\\hel_13pt", "general\\hel_20pt", "general\\hel_36pt",
                                     "general\\lcd_14pt", "general\\lcd_640",  "general\\ocr_12pt",
                                     "general\\ocr_60pt"};
  RaceTrace_Line("fonts");
  if (Font_CreateTable(7) == -1) return;
  for (int i = 0; i < 7; ++i) Font_Load(kFonts[i], Race_GetResolutionArchive(), i);
}
