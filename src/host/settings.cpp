// The settings file: written from a commented template on the first start, read once
// into the store, and changed one line at a time so the user's own lines survive.
#include "host/settings.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/atomic_save.h"
#include "host/host.h"

namespace {

// Full key ("section.name", lower case) -> value as written. The entries keep the order
// keys were first seen; the index (views of the entries' keys, which a deque never moves)
// finds one in constant time, so a file of many thousand keys reads in one pass.
struct SettingsStore {
  std::deque<std::pair<std::string, std::string>> entries;
  std::unordered_map<std::string_view, size_t> index;
  uint32_t revision = 0;
  // The file text the store was last read from and the revision that read left: start-up
  // reads the file twice, and the second read of an unchanged file keeps the store.
  std::string readPath;
  std::string readText;
  uint32_t readRevision = 0;
  bool readValid = false;
};

SettingsStore gsSettingsStore;

const std::string* FindValue(std::string_view key) {
  const auto it = gsSettingsStore.index.find(key);
  return it == gsSettingsStore.index.end() ? nullptr : &gsSettingsStore.entries[it->second].second;
}

// A later value for a key replaces the earlier one in place.
void StoreValue(std::string_view key, std::string_view value) {
  SettingsStore& s = gsSettingsStore;
  if (const auto it = s.index.find(key); it != s.index.end()) {
    s.entries[it->second].second.assign(value);
    return;
  }
  s.entries.emplace_back(std::string(key), std::string(value));
  s.index.emplace(s.entries.back().first, s.entries.size() - 1);
}

void ClearValues() {
  gsSettingsStore.index.clear();
  gsSettingsStore.entries.clear();
}

const char kSettingsFileName[] = "skarvold.ini";

const char kTemplate[] =
    "; Skarvold settings\n"
    "\n"
    "[paths]\n"
    "; Directory of the original game data (Game, FrontEnd, sounds, ...).\n"
    "; data = /path/to/zeph\n"
    "\n"
    "[install]\n"
    "; English, American, French, German, Italian, Spanish or Polish.\n"
    "language = English\n"
    "; EUROPE, AMERICA, POLAND or JAPAN.\n"
    "sku = EUROPE\n"
    "\n"
    "[video]\n"
    "; 1 = fullscreen (on the desktop resolution), 0 = window. Alt+Enter\n"
    "; switches between them in game and saves the choice here.\n"
    "fullscreen = 1\n"
    "; Field of view, 30 to 150 (70 = original).\n"
    "; fov = 70\n"
    "; 1 = keep running when the window loses the focus or is minimised.\n"
    "; run_in_background = 0\n"
    "; Size of the in-race HUD in percent of the original's at the screen's\n"
    "; height; 0 = the original's layout in pixels.\n"
    "; hud_scale = 100\n"
    "; Widest shape the HUD spreads over, centred on wider screens: an aspect\n"
    "; ratio (16:9, 21:9) or full.\n"
    "; hud_aspect = 16:9\n"
    "; Size of the menus in percent of the original's at the screen's height;\n"
    "; 0 = the original's layout in pixels.\n"
    "; menu_scale = 100\n"
    "; 1 = text drawn from outlines, sharp at any size; 0 = the original's bitmaps.\n"
    "; outline_fonts = 1\n"
    "; 1 = stretch the movies over the whole window, 0 = keep their proportions.\n"
    "; stretch_movies = 0\n"
    "; 1 = wait for the display's refresh, 0 = draw frames as soon as they are ready.\n"
    "; vsync = 1\n"
    "; Renderer: sdl_gpu (Vulkan, Direct3D 12, Metal), opengl (OpenGL 3.3, for\n"
    "; older GPUs), or auto = SDL_GPU when the GPU has a driver for it.\n"
    "; graphics_api = auto\n"
    "; Window size in multiples of the game's resolution, when leaving fullscreen.\n"
    "; window_scale = 1\n"
    "; 1 = smooth the picture when it is scaled to the window, 0 = sharp pixels.\n"
    "; smooth_scaling = 1\n"
    "; Anisotropic texture filtering, 2 to 16 (1 = off, as in the original).\n"
    "; anisotropy = 1\n"
    "; 1 = every car with the player's model and textures (at high car detail),\n"
    "; 0 = the original's lower detail for the other cars.\n"
    "; car_detail = 1\n"
    "\n"
    "[input]\n"
    "; Milliseconds before a key held in the menus repeats, and between repeats.\n"
    "; key_repeat_delay = 750\n"
    "; key_repeat_interval = 100\n"
    "; The bindings of keys and controllers are in controls.ini.\n"
    "\n"
    "[net]\n"
    "; Network play (see docs/NETWORK.md). UDP port games are hosted on.\n"
    "; port = 28620\n"
    "; More hosts to look for games at, for internet play: names or addresses,\n"
    "; with :port when not the default (peers = 192.0.2.7, rally.example.net).\n"
    "; peers =\n"
    "; Also look at the Tailscale machines that are online (auto, 1 or 0).\n"
    "; tailscale = auto\n"
    "; Look on the local network.\n"
    "; broadcast = 1\n";

std::string LowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(SDL_tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lines of the text at line feeds; a last line without one counts, the final line
// feed does not start an empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The section named by a header line that starts at '[': up to the first ']' or the end.
std::string SectionOfHeader(std::string_view fromBracket) {
  std::string_view name = fromBracket.substr(1);
  const size_t close = name.find(']');
  if (close != std::string_view::npos) name = name.substr(0, close);
  return LowerCopy(name);
}

// Editors on Windows may start a UTF-8 file with a byte-order mark; it is no part of
// the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// Where a comment after a value starts (a ';' or '#' after a blank), or npos.
size_t InlineCommentStart(std::string_view text) {
  for (size_t i = 1; i < text.size(); ++i) {
    if ((text[i] == ';' || text[i] == '#') && IsBlank(text[i - 1])) return i;
  }
  return std::string_view::npos;
}

bool HasLineBreak(const char* text) { return SDL_strchr(text, '\r') || SDL_strchr(text, '\n'); }

}  // namespace

std::string Host_LowerCopy(const char* text) { return text ? LowerCopy(text) : std::string(); }

const char* Config_GetTemplate() { return kTemplate; }

void Config_Clear() {
  ClearValues();
  ++gsSettingsStore.revision;
}

uint32_t Config_GetRevision() { return gsSettingsStore.revision; }

std::map<std::string, std::string> Config_GetStoreCopy() {
  return std::map<std::string, std::string>(gsSettingsStore.entries.begin(), gsSettingsStore.entries.end());
}

void Config_ForEachStoreValue(const std::function<void(const std::string& key, const std::string& value)>& visit) {
  for (const auto& [key, value] : gsSettingsStore.entries) visit(key, value);
}

void Config_ParseText(const char* text, size_t length) {
  if (!text) return;
  std::string section;
  std::string key;  // reused: one buffer for every line's full key
  const std::string_view all = WithoutByteOrderMark(std::string_view(text, length));
  // At most a key a line: the index grows once, not by doubling through the file.
  gsSettingsStore.index.reserve(gsSettingsStore.index.size() +
                                static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n'))
      line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size()) continue;
    line.remove_prefix(first);
    if (line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = SectionOfHeader(line);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = line.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (const size_t comment = InlineCommentStart(value); comment != std::string_view::npos) {
      value = value.substr(0, comment);
      while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    }
    key.assign(section);
    key.push_back('.');
    for (char c : name) key.push_back(static_cast<char>(SDL_tolower(static_cast<unsigned char>(c))));
    StoreValue(key, value);
  }
  ++gsSettingsStore.revision;
}

bool Config_WriteTemplate(const char* userDir) {
  const std::string path = std::string(userDir ? userDir : "") + kSettingsFileName;
  if (SDL_GetPathInfo(path.c_str(), nullptr)) return true;
  return Host_SaveFileAtomic(path.c_str(), kTemplate, sizeof kTemplate - 1);
}

bool Config_Load(const char* userDir) {
  // Not being able to write the template only means the defaults apply.
  Config_WriteTemplate(userDir);
  return Config_Read(userDir);
}

bool Config_ReadUnchecked(const char* userDir) {
  SettingsStore& s = gsSettingsStore;
  const std::string path = std::string(userDir ? userDir : "") + kSettingsFileName;
  std::string text, why;
  if (!Host_ReadRegularFile(path.c_str(), &text, &why)) {
    Config_Clear();
    s.readValid = false;
    if (why != "does not exist") Log_Print("settings: %s %s; the defaults apply", path.c_str(), why.c_str());
    return false;
  }
  // The same text read into a store nothing changed since gives the same store.
  if (s.readValid && s.revision == s.readRevision && s.readPath == path && s.readText == text) return true;
  Config_Clear();
  Config_ParseText(text.data(), text.size());
  s.readPath = path;
  s.readText = std::move(text);
  s.readRevision = s.revision;
  s.readValid = true;
  return true;
}

bool Config_Read(const char* userDir) {
  if (!Config_ReadUnchecked(userDir)) return false;
  Config_CheckStore();
  return true;
}

const char* Config_GetString(const char* key, const char* defaultValue) {
  if (!key) return defaultValue;
  const std::string* value = FindValue(LowerCopy(key));
  return value ? value->c_str() : defaultValue;
}

int32_t Config_GetInt(const char* key, int32_t defaultValue) {
  const char* text = Config_GetString(key, nullptr);
  if (!text) return defaultValue;
  // The C parse with the base taken from the prefix; out-of-range values saturate
  // as they do where long is 32 bits.
  const long long parsed = std::strtoll(text, nullptr, 0);
  if (parsed > INT32_MAX) return INT32_MAX;
  if (parsed < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(parsed);
}

const SettingDefault gaSettingDefaults[] = {
    {"paths.data", nullptr},
    {"install.language", "English"},
    {"install.sku", "EUROPE"},
    {"install.menu_shortcut", nullptr},
    {"video.fullscreen", "1"},
    {"video.fov", "70"},
    {"video.run_in_background", nullptr},
    {"video.hud_scale", "100"},
    {"video.hud_aspect", "16:9"},
    {"video.menu_scale", "100"},
    {"video.outline_fonts", "1"},
    {"video.stretch_movies", "0"},
    {"video.vsync", "1"},
    {"video.graphics_api", "auto"},
    {"video.window_scale", "1"},
    {"video.smooth_scaling", "1"},
    {"video.anisotropy", "1"},
    {"video.car_detail", "1"},
    {"video.gpu_debug", "0"},
    {"video.headless", "0"},
    {"input.key_repeat_delay", "750"},
    {"input.key_repeat_interval", "100"},
    {"net.port", "28620"},
    {"net.peers", ""},
    {"net.tailscale", "auto"},
    {"net.broadcast", "1"},
};
const int gnSettingDefaultCount = static_cast<int>(sizeof gaSettingDefaults / sizeof gaSettingDefaults[0]);

const SettingDefault* Config_FindDefault(const char* key) {
  if (!key) return nullptr;
  const std::string lower = LowerCopy(key);
  for (const SettingDefault& d : gaSettingDefaults)
    if (lower == d.key) return &d;
  return nullptr;
}

const char* Config_GetString(const char* key) {
  const SettingDefault* d = Config_FindDefault(key);
  return Config_GetString(key, d ? d->value : nullptr);
}

int32_t Config_GetInt(const char* key) {
  const SettingDefault* d = Config_FindDefault(key);
  const int32_t fallback = d && d->value ? static_cast<int32_t>(std::strtol(d->value, nullptr, 0)) : 0;
  return Config_GetInt(key, fallback);
}

std::string Config_RewriteIniText(std::string_view text, const char* section, const char* name, const char* value) {
  if (!section) section = "";
  if (!name) name = "";
  if (!value) value = "";
  // Lines are matched by their lower-case names, as the reader keys them.
  const std::string wantedSection = LowerCopy(section);
  const std::string wantedName = LowerCopy(name);
  const std::string newLine = std::string(name) + " = " + value;

  const bool hadMark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  text = WithoutByteOrderMark(text);
  std::vector<std::string_view> out;
  std::string keptLine;  // the new line with the old one's inline comment
  std::string current;
  bool sawSection = false;
  size_t insertAt = 0;
  bool replaced = false;
  for (std::string_view line : SplitLines(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size()) {
      out.push_back(line);
      continue;
    }
    const std::string_view rest = line.substr(first);
    if (rest[0] == '[') {
      current = SectionOfHeader(rest);
      out.push_back(line);
      if (current == wantedSection && !sawSection) {
        sawSection = true;
        insertAt = out.size();
      }
      continue;
    }
    const size_t equals = rest.find('=');
    if (current == wantedSection && equals != std::string_view::npos) {
      std::string_view lineName = rest.substr(0, equals);
      while (!lineName.empty() && IsBlank(lineName.back())) lineName.remove_suffix(1);
      if (!lineName.empty() && LowerCopy(lineName) == wantedName) {
        if (!replaced) {
          const std::string_view oldValue = rest.substr(equals + 1);
          const size_t comment = InlineCommentStart(oldValue);
          if (comment == std::string_view::npos) {
            out.push_back(newLine);
          } else {
            keptLine = newLine + " " + std::string(oldValue.substr(comment));
            out.push_back(keptLine);
          }
        }
        replaced = true;  // later duplicates of the name are dropped
        continue;
      }
    }
    out.push_back(line);
  }

  // Built piecewise: GCC 12 misreports "literal" + std::string as an overlapping copy.
  std::string header(1, '[');
  header += section;
  header += ']';
  if (!replaced) {
    if (sawSection) {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
    } else {
      out.push_back("");
      out.push_back(header);
      out.push_back(newLine);
    }
  }

  std::string joined(hadMark ? kByteOrderMark : std::string_view());  // the user's file keeps its mark
  joined.reserve(text.size() + newLine.size() + header.size() + 8);
  for (std::string_view line : out) {
    joined.append(line);
    joined.push_back('\n');
  }
  return joined;
}

bool Config_WriteIniValue(const char* path, const char* section, const char* name, const char* value) {
  if (!path || !section || !name || !value) return SDL_SetError("Missing settings file, section, name or value");
  if (HasLineBreak(value)) return SDL_SetError("The value contains a line break");
  // A break in the section or the name would write lines of its own.
  if (HasLineBreak(section) || HasLineBreak(name)) return SDL_SetError("The setting name contains a line break");

  std::string text, why;
  if (!Host_ReadRegularFile(path, &text, &why)) return SDL_SetError("%s %s", path, why.c_str());
  const std::string joined = Config_RewriteIniText(text, section, name, value);
  if (!Host_SaveFileAtomic(path, joined.data(), joined.size())) return false;
  StoreValue(LowerCopy(section) + "." + LowerCopy(name), value);
  ++gsSettingsStore.revision;
  return true;
}

void Config_SetStoreValue(const char* key, const char* value) {
  if (!key || !value) return;
  StoreValue(LowerCopy(key), value);
  ++gsSettingsStore.revision;
}

bool Config_SetInt(const char* key, int32_t value) {
  const std::string lowered = Host_LowerCopy(key);
  const size_t dot = lowered.find('.');
  if (lowered.empty() || dot == std::string::npos) return false;
  const std::string valueText = std::to_string(value);
  const std::string section = lowered.substr(0, dot);
  const std::string name = lowered.substr(dot + 1);
  const std::string path = std::string(Host_GetUserDir()) + kSettingsFileName;
  if (Config_WriteIniValue(path.c_str(), section.c_str(), name.c_str(), valueText.c_str())) return true;
  Log_Print("could not save %s = %s: %s", key, valueText.c_str(), SDL_GetError());
  StoreValue(lowered, valueText);
  ++gsSettingsStore.revision;
  return false;
}
