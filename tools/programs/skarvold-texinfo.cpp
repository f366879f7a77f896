// Shows what the game's texture loader makes of textures in an archive or of one file:
//   skarvold-texinfo ARCHIVE [ENTRY]   every .dds and .tga entry, or the one named
//   skarvold-texinfo FILE              a loose .dds or .tga file
// One line per texture: name, size, format kept on the device, alpha, bump, flags.
// Exit code 1 when a texture was refused (the reason goes to standard error).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/env.h"
#include "host/host.h"
#include "render/render.h"

namespace {

const char* FormatName(const GfxTexture* t) {
  static const char* const kNames[] = {"XRGB", "ARGB", "DXT1", "DXT5", "BUMP"};
  return t && t->format < 5 ? kNames[t->format] : "none";
}

bool HasSuffix(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(name[name.size() - n + i])));
    if (a != suffix[i]) return false;
  }
  return true;
}

bool IsTextureName(const std::string& name) { return HasSuffix(name, ".dds") || HasSuffix(name, ".tga"); }

// Prints the record's line; false for a refusal.
bool Report(const std::string& name, const TextureSurface* record) {
  if (!record || !record->texture) {
    std::printf("%s  refused\n", name.c_str());
    return false;
  }
  std::printf("%s  %dx%d  %s  alpha=%s  bump=%s  flags=0x%04x\n", name.c_str(), record->width, record->height,
              FormatName(record->texture), (record->flags & kTexAlpha) ? "yes" : "no",
              (record->flags & kTexBump) ? "yes" : "no", record->flags);
  return true;
}

struct ListState {
  const char* wanted;
  int shown = 0;
  int refused = 0;
};

bool VisitEntry(const ArchiveEntry& entry, void* user) {
  auto* state = static_cast<ListState*>(user);
  const std::string name(entry.name, entry.nameLength);
  if (state->wanted ? name != state->wanted : !IsTextureName(name)) return true;
  // Entries are named by their base name; the loader's name rules read it after a "\".
  const std::string path = "\\" + name;
  ++state->shown;
  if (!Report(name, Texture_LoadFromArchiveEntry(path.c_str(), entry.data, entry.size, 0))) ++state->refused;
  return true;
}

constexpr const char kUsage[] = "usage: skarvold-texinfo ARCHIVE [ENTRY]\n       skarvold-texinfo FILE\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2 || argc > 3) return Usage();
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(Host_PathFromUtf8(argv[1]), ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) {
    std::fprintf(stderr, "skarvold-texinfo: %s is not a file\n", argv[1]);
    return 1;
  }
  const std::string name = Host_PathToUtf8(file.filename());
  if (name.find('\\') != std::string::npos) {
    std::fprintf(stderr, "skarvold-texinfo: %s: a backslash in the file name cannot be read\n", argv[1]);
    return 1;
  }
  const bool loose = IsTextureName(name);
  if (loose && argc == 3) return Usage();

  // A headless device with the formats the loader chooses from.
  Host_SetEnv("SKARVOLD_HEADLESS", "1");
  if (!Gfx_SetMode(640, 480, false) || !Device_SetMode(640, 480, 32) || !Device_ResetRenderState()) {
    std::fprintf(stderr, "skarvold-texinfo: no graphics device\n");
    return 1;
  }
  // The file's folder becomes the data folder so the game's loader (gzip, "CMPR") reads it.
  Host_SetUserDir("");
  Host_SetDataDir((Host_PathToUtf8(file.parent_path()) + "/").c_str());

  int rc = 0;
  if (loose) {
    // The loader takes a loose texture as a required game file: an unreadable one would
    // wait in the load-error box.
    void* probe = GameFile_LoadWhole(name.c_str(), 1);
    if (!probe) {
      std::fprintf(stderr, "skarvold-texinfo: cannot read %s\n", argv[1]);
      return 1;
    }
    Util_Free(probe);
    if (!Report(name, Texture_LoadFromDisk(name.c_str(), 0))) rc = 1;
  } else {
    Archive archive{};
    archive.data = static_cast<uint8_t*>(GameFile_LoadWhole(name.c_str(), 1));
    const uint32_t size = archive.data ? GameFile_GetLastLoadSize() : 0;
    if (!archive.data || size > INT32_MAX || !Archive_Check(archive.data, size, argv[1])) {
      std::fprintf(stderr, "skarvold-texinfo: %s is neither a .dds or .tga file nor a readable archive\n", argv[1]);
      Util_Free(archive.data);
      return 1;
    }
    archive.size = static_cast<int32_t>(size);
    archive.loaded = 1;
    ListState state{argc == 3 ? argv[2] : nullptr};
    Archive_ForEachEntry(&archive, VisitEntry, &state);
    if (state.wanted && state.shown == 0) {
      std::fprintf(stderr, "skarvold-texinfo: %s has no entry %s\n", argv[1], state.wanted);
      rc = 1;
    }
    if (state.refused) rc = 1;
    std::printf("%d textures\n", state.shown);
    Device_ReleaseTextures();
    Device_FreeTextureRecords();
    Util_Free(archive.data);
  }
  return rc;
}
