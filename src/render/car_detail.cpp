// Which detail letters name the car model and texture files: the finest ("A") when
// cars are drawn at high detail on a device that takes 1024 x 1024 textures, else by
// the texture-detail option.
#include "core/gameinfo.h"
#include "host/settings.h"
#include "render/render.h"
#include "render/imports.h"

// Letters before any call; the extra letters start empty.
char gaCarDetailLetters[kCarDetailLetterCount] = {'C', 'C', 'C', 'C', 'D', 'D', 'D', 'D', 'D', 'C', 'D', 'C',
                                                  'D', 'D', 'D', 'D', 'D', 'D', 'D', 'D', 'D', 'D', 0,   0};

namespace {

// Entries 0-21, then the two extra letters.
constexpr char kHighDetail[kCarDetailLetterCount + 1] = "AAAAAACAAAAAAAAAAAAADDAA";
constexpr char kTextureDetail0[kCarDetailLetterCount + 1] = "AAACACDACCDADDDDDDEFDDAC";
constexpr char kTextureDetail2[kCarDetailLetterCount + 1] = "CCDDDEFDDCDCDDDDDDEFDDDD";

void CopyLetters(const char* column, bool (*skip)(int)) {
  for (int i = 0; i < kCarDetailLetterCount; ++i) {
    if (!skip(i)) gaCarDetailLetters[i] = column[i];
  }
}

}  // namespace

int Car_UseHighDetail() {
  if (GameInfo_IsCheatOn(16)) return 1;
  if (Config_GetInt("video.car_detail") == 0) return 0;
  return GameInfo_GetTextureDetail() == 2 ? 0 : 1;
}

void Car_SetDetailLetters() {
  if (Car_UseHighDetail() && gsRenderImports.textureWidthFits(1024) && gsRenderImports.textureHeightFits(1024)) {
    CopyLetters(kHighDetail, [](int i) { return i == 20 || i == 21; });
    return;
  }
  switch (GameInfo_GetTextureDetail()) {
    case 0: CopyLetters(kTextureDetail0, [](int i) { return i == 9 || i == 10 || i == 15 || i == 16 || i == 20 || i == 21; }); break;
    case 2: CopyLetters(kTextureDetail2, [](int i) { return i == 9 || i == 10 || i == 20 || i == 21; }); break;
    default: break;
  }
}
