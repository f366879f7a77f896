// The range of every setting: a value outside it is clamped or refused once, at load,
// with one log line, so every reader sees a value it can use.
#include "host/settings.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/log.h"

namespace {

enum class SettingKind {
  kInt,     // whole number from min to max, clamped into it
  kChoice,  // one of the listed words (compared case-blind), else the fallback
  kText,    // anything (names, lists)
  kAspect,  // "W:H" with both above zero, or "full"
};

struct SettingRange {
  const char* key;
  SettingKind kind;
  int32_t min;
  int32_t max;
  const char* choices;   // kChoice: words separated by '|'
};

// Keys the program reads; each appears once. A refused value becomes the setting's
// default from the defaults table (settings.cpp).
constexpr SettingRange kSettingRanges[] = {
    {"paths.data", SettingKind::kText, 0, 0, nullptr},
    {"install.language", SettingKind::kChoice, 0, 0,
     "English|American|French|German|Italian|Spanish|Polish"},
    {"install.sku", SettingKind::kChoice, 0, 0, "EUROPE|AMERICA|POLAND|JAPAN"},
    {"install.menu_shortcut", SettingKind::kInt, 0, 1, nullptr},
    {"video.fullscreen", SettingKind::kInt, 0, 1, nullptr},
    {"video.fov", SettingKind::kInt, 30, 150, nullptr},
    {"video.run_in_background", SettingKind::kInt, 0, 1, nullptr},
    {"video.hud_scale", SettingKind::kInt, 0, 400, nullptr},
    {"video.hud_aspect", SettingKind::kAspect, 0, 0, nullptr},
    {"video.menu_scale", SettingKind::kInt, 0, 400, nullptr},
    {"video.outline_fonts", SettingKind::kInt, 0, 1, nullptr},
    {"video.stretch_movies", SettingKind::kInt, 0, 1, nullptr},
    {"video.vsync", SettingKind::kInt, 0, 1, nullptr},
    {"video.graphics_api", SettingKind::kChoice, 0, 0, "auto|sdl_gpu|opengl"},
    {"video.window_scale", SettingKind::kInt, 1, 8, nullptr},
    {"video.smooth_scaling", SettingKind::kInt, 0, 1, nullptr},
    {"video.anisotropy", SettingKind::kInt, 1, 16, nullptr},
    {"video.car_detail", SettingKind::kInt, 0, 1, nullptr},
    {"video.headless", SettingKind::kInt, 0, 1, nullptr},
    {"video.gpu_debug", SettingKind::kInt, 0, 1, nullptr},
    {"input.key_repeat_delay", SettingKind::kInt, 50, 5000, nullptr},
    {"input.key_repeat_interval", SettingKind::kInt, 10, 2000, nullptr},
    {"net.port", SettingKind::kInt, 1, 65535, nullptr},
    {"net.peers", SettingKind::kText, 0, 0, nullptr},
    {"net.tailscale", SettingKind::kChoice, 0, 0, "auto|1|0"},
    {"net.broadcast", SettingKind::kInt, 0, 1, nullptr},
};

std::string Fallback(const SettingRange& range) {
  const SettingDefault* d = Config_FindDefault(range.key);
  if (d && d->value) return d->value;
  return range.kind == SettingKind::kInt ? "0" : "";
}

// Start-up looks up every key of the file: a file of many stray keys must not cost a
// walk of the table each.
const SettingRange* FindRange(const std::string& key) {
  static const std::unordered_map<std::string_view, const SettingRange*> kByKey = [] {
    std::unordered_map<std::string_view, const SettingRange*> byKey;
    for (const SettingRange& range : kSettingRanges) byKey.emplace(range.key, &range);
    return byKey;
  }();
  const auto it = kByKey.find(key);
  return it == kByKey.end() ? nullptr : it->second;
}

// The whole text a number, its base taken from the prefix as the reader takes it.
bool ParseWhole(const std::string& text, long long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE) return false;
  *out = value;
  return true;
}

// The word of the list the value names, with the list's spelling; null when none.
std::string MatchChoice(const std::string& value, const char* choices) {
  std::string word;
  for (const char* p = choices;; ++p) {
    if (*p == '|' || *p == '\0') {
      if (SDL_strcasecmp(word.c_str(), value.c_str()) == 0) return word;
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return {};
}

std::string ChoicesText(const char* choices) {
  std::string text = choices;
  for (char& c : text) c = c == '|' ? ',' : c;
  return text;
}

}  // namespace

bool Config_CheckValue(const char* key, const char* value, std::string* used, std::string* why) {
  const SettingRange* range = FindRange(Host_LowerCopy(key));
  const std::string text = value ? value : "";
  if (!range) {
    *why = "is not a setting this program knows";
    return false;
  }
  switch (range->kind) {
    case SettingKind::kText:
      return true;
    case SettingKind::kAspect: {
      const size_t colon = text.find(':');
      long long width = 0;
      long long height = 0;
      if (SDL_strcasecmp(text.c_str(), "full") == 0 ||
          (colon != std::string::npos && ParseWhole(text.substr(0, colon), &width) &&
           ParseWhole(text.substr(colon + 1), &height) && width > 0 && height > 0 && width <= 1000 && height <= 1000))
        return true;
      *used = Fallback(*range);
      *why = "is not an aspect ratio (16:9) or full";
      return false;
    }
    case SettingKind::kChoice: {
      const std::string match = MatchChoice(text, range->choices);
      if (!match.empty()) return true;
      *used = Fallback(*range);
      *why = "is not one of " + ChoicesText(range->choices);
      return false;
    }
    case SettingKind::kInt: {
      long long number = 0;
      const bool parsed = ParseWhole(text, &number);
      const std::string rangeText = std::to_string(range->min) + " to " + std::to_string(range->max);
      if (!parsed) {
        *used = Fallback(*range);
        *why = "is not a whole number from " + rangeText;
        return false;
      }
      if (number < range->min || number > range->max) {
        *used = std::to_string(number < range->min ? range->min : range->max);
        *why = "is outside " + rangeText;
        return false;
      }
      return true;
    }
  }
  return true;
}

void Config_CheckStore() {
  // A file of thousands of stray keys would fill the log and hold up the start.
  constexpr int kUnknownNamed = 5;
  int unknown = 0;
  Config_ForEachStoreValue([&unknown](const std::string& key, const std::string& value) {
    if (!FindRange(key)) {
      if (++unknown <= kUnknownNamed)
        Log_Print("settings: unknown setting %s (ignored; check its spelling and section)", key.c_str());
      return;
    }
    std::string used;
    std::string why;
    if (Config_CheckValue(key.c_str(), value.c_str(), &used, &why)) return;
    Log_Print("settings: %s = %s %s; using %s", key.c_str(), value.c_str(), why.c_str(), used.c_str());
    Config_SetStoreValue(key.c_str(), used.c_str());
  });
  if (unknown > kUnknownNamed)
    Log_Print("settings: %d unknown settings in all, %d more not named", unknown, unknown - kUnknownNamed);
}
