// Texture records in the device's slots: loading by name from an archive or a file,
// copies shared between models, model texture tables and reloading after a mode change.
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "render/render.h"
#include "render/scene_internal.h"
#include "render/texture_internal.h"
#include "render/imports.h"

// At 1, names ending in "BODF" get no special treatment; at 0 the DDS reader stores them
// uncompressed with alpha.
int32_t gnTextureBodfRule = 1;

namespace {

constexpr size_t kPathRoom = 300;
// Stride of the name array given to Model_LoadTextures, which puts a terminator in the last byte
// of a record before using it.
constexpr uint32_t kNameRecordSize = 260;

// Decides by content, not by extension. Four bytes are enough here; Texture_ReadDds does the full
// length check.
bool IsDds(const uint8_t* data, uint32_t size) { return data && size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

// The path with its last four characters replaced (or the extension appended).
void WithExtension(char* out, size_t room, const char* path, const char* extension) {
  // Counts characters and does not look for a dot: "A\CAR.TGA" keeps 5 and becomes "A\CAR.DDS",
  // but "DOOR1" would become "D.DDS". The out buffer must not be the path itself.
  std::snprintf(out, room, "%s", path);
  const size_t length = std::strlen(out);
  const size_t keep = length >= 4 ? length - 4 : length;
  std::snprintf(out + keep, room - keep, "%s", extension);
}

int32_t FirstFreeSlot() {
  // Takes the lowest free slot, which keeps the used ones together at the front as long as none is
  // emptied. It reserves nothing: the caller has to fill the slot before the next search.
  for (int32_t i = 0; i < kDeviceTextureSlots; ++i) {
    if (!gsDeviceResources.textureSlots[i]) return i;
  }
  return -1;
}

TextureSurface* NewRecord(const char* name) {
  const int32_t slot = FirstFreeSlot();
  if (slot < 0) {
    Log_Print("texture: %s not loaded: all %d texture slots are in use", name, kDeviceTextureSlots);
    return nullptr;
  }
  auto* record = static_cast<TextureSurface*>(Util_Alloc(sizeof(TextureSurface)));
  if (!record) return nullptr;
  // An original's slotIndex equals the slot it sits in. Copies are made byte for byte and keep
  // this number while sitting elsewhere, which is how the reload loop tells them apart and
  // RefreshCopies finds them.
  record->slotIndex = slot;
  std::snprintf(record->name, sizeof record->name, "%s", name);
  gsDeviceResources.textureSlots[slot] = record;
  ++gnTextureCount;
  return record;
}

// A number of records, not the highest used slot: loops up to it reach every record only while
// there are no gaps below. The limit keeps them inside the slot array.
int32_t SlotsInUse() { return gnTextureCount < kDeviceTextureSlots ? gnTextureCount : kDeviceTextureSlots; }

// Copies share their original's device texture; after the original got a new one they
// must follow it, or they would keep a released texture or none.
void RefreshCopies(const TextureSurface* original) {
  for (TextureSurface* s : gsDeviceResources.textureSlots) {
    // Same slotIndex but a different record means a copy. The whole slot array is searched, not
    // just SlotsInUse.
    if (!s || s == original || s->slotIndex != original->slotIndex) continue;
    s->texture = original->texture;
    s->width = original->width;
    s->height = original->height;
    s->bitsPerTexel = original->bitsPerTexel;
    // Reading can change the format flags, so they have to travel with the texture. Name and
    // archive stay as they were.
    s->flags = original->flags;
  }
}

void ReleaseDeviceTexture(TextureSurface* record) {
  if (!record->texture) return;
  // The pointer is shared, so it is released once, through the original, and the null is then
  // passed on to the copies before anything can bind the old texture.
  Gfx_ReleaseTexture(record->texture);
  record->texture = nullptr;
  RefreshCopies(record);
}

void ReadEntry(TextureSurface* record, const uint8_t* data, uint32_t size) {
  // Released first, so that a failed read leaves the original and its copies with null and not
  // with the old texture. The second RefreshCopies hands out whatever the decoder made.
  ReleaseDeviceTexture(record);
  if (IsDds(data, size)) {
    Texture_ReadDds(data, size, record);
  } else {
    Texture_ReadTga(data, size, record);
  }
  RefreshCopies(record);
}

}  // namespace

TextureSurface* Texture_LoadFromArchiveEntry(const char* path, const uint8_t* data, uint32_t size, uint32_t flags) {
  char name[kPathRoom];
  if (IsDds(data, size)) {
    // The caller's path may say ".tga" while the entry holds a DDS; the record is named after what
    // was found. Other data keeps the path unchanged.
    WithExtension(name, sizeof name, path, ".DDS");
  } else {
    std::snprintf(name, sizeof name, "%s", path);
  }
  TextureSurface* record = NewRecord(name);
  if (!record) return nullptr;
  record->flags |= flags | kTexInArchive;
  // The entry's bytes are not freed here, unlike the file block in Texture_LoadFromDisk.
  return IsDds(data, size) ? Texture_ReadDds(data, size, record) : Texture_ReadTga(data, size, record);
}

TextureSurface* Texture_LoadFromDisk(const char* path, uint32_t flags) {
  char name[kPathRoom];
  WithExtension(name, sizeof name, path, ".DDS");
  auto* data = static_cast<uint8_t*>(GameFile_LoadWhole(name, 1));
  const bool dds = data != nullptr;
  if (!data) {
    WithExtension(name, sizeof name, path, ".TGA");
    data = static_cast<uint8_t*>(GameFile_LoadWhole(name, 0));
  }
  // Read straight after the load, because it reports the latest one and another load would replace
  // it.
  const uint32_t size = data ? GameFile_GetLastLoadSize() : 0;
  TextureSurface* record = NewRecord(name);
  TextureSurface* result = nullptr;
  if (record) {
    // Without an archive the record is passed over by Texture_ReloadAll.
    record->archive = nullptr;
    record->flags |= flags;
    // The caller's kTexBump sends the file to the reader that derives the bump texels itself. With
    // bump mapping switched off the same file loads as an ordinary picture.
    if ((record->flags & kTexBump) && (gsDisplaySettings.flags & kDisplayBumpMapping)) {
      result = Texture_ReadTgaAsBumpMap(data, size, record);
    } else if (dds) {
      result = Texture_ReadDds(data, size, record);
    } else {
      result = Texture_ReadTga(data, size, record);
    }
  }
  // The file's block is ours whatever the decoder made of it.
  Util_Free(data);
  return result;
}

TextureSurface* Texture_Load(Archive* archive, const char* path, uint8_t* foundInArchive, int32_t* entrySize,
                             uint8_t diskOnly, int32_t flags) {
  // Cleared before the early returns, so the caller reads 0 whenever the texture came from disk or
  // not at all. entrySize is written only for an archive entry.
  if (foundInArchive) *foundInArchive = 0;
  if (!path) return nullptr;
  const auto loadFlags = static_cast<uint32_t>(flags);
  if (!archive || !archive->loaded || diskOnly) return Texture_LoadFromDisk(path, loadFlags);

  const char* slash = std::strrchr(path, '\\');
  char entry[kPathRoom];
  std::snprintf(entry, sizeof entry, "%s", slash ? slash + 1 : path);
  char* dot = std::strrchr(entry, '.');
  // Archive entries are looked up by base name: "T\CAR.TGA" is tried as "CAR.dds", then as
  // "CAR.tga". The disk fallback gets the full path back.
  const size_t stem = dot ? static_cast<size_t>(dot - entry) : std::strlen(entry);
  uint32_t size = 0;
  uint8_t* data = nullptr;
  for (const char* extension : {".dds", ".tga"}) {
    std::snprintf(entry + stem, sizeof entry - stem, "%s", extension);
    data = Archive_FindExact(archive, entry, &size);
    if (data) break;
  }
  if (!data) return Texture_LoadFromDisk(path, loadFlags);

  if (foundInArchive) *foundInArchive = 1;
  if (entrySize) *entrySize = static_cast<int32_t>(size);
  TextureSurface* record = Texture_LoadFromArchiveEntry(path, data, size, loadFlags);
  // Remembered so that Texture_ReloadAll can find the entry again.
  if (record) record->archive = archive;
  return record;
}

void Texture_Reload(TextureSurface* record) {
  if (!record) return;
  ReleaseDeviceTexture(record);
  uint8_t found = 0;
  uint32_t size = 0;
  // Searches for the stored name as it is, without trying the other extension as Texture_ReloadAll
  // does. If nothing is found, the record and its copies stay without a texture, since the old one
  // is already released.
  const uint8_t* data = Archive_Find(record->archive, record->name, &found, &size, 0);
  if (!data) {
    std::snprintf(gaTextBuffer, sizeof gaTextBuffer, "couldn't find texture =  %s", record->name);
    return;
  }
  ReadEntry(record, data, size);
}

void Texture_ReloadAll() {
  for (int32_t i = 0; i < SlotsInUse(); ++i) {
    TextureSurface* record = gsDeviceResources.textureSlots[i];
    // Skips empty slots, copies, which ReadEntry updates through their original, and records that
    // came from disk.
    if (!record || record->slotIndex != i || !record->archive) continue;
    char name[kPathRoom];
    uint8_t found = 0;
    uint32_t size = 0;
    WithExtension(name, sizeof name, record->name, ".DDS");
    const uint8_t* data = Archive_Find(record->archive, name, &found, &size, 0);
    if (!data) {
      WithExtension(name, sizeof name, record->name, ".TGA");
      data = Archive_Find(record->archive, name, &found, &size, 0);
    }
    // With neither entry in the archive the record keeps the texture it has, because the release
    // happens inside ReadEntry.
    if (data) ReadEntry(record, data, size);
  }
  Texture_RecreateCubeMaps();
}

// ---- Model texture tables ----

int Texture_IsModelPrivate(const char* path) {
  if (!path) return 0;
  // "W" followed by three more characters matches names such as "DOORW001.TGA". For models of kind
  // 6 these same endings load with kTexNoGroup.
  return Texture_BaseNameEndsWith(path, "BR", 0) || Texture_BaseNameEndsWith(path, "RU", 0) ||
         Texture_BaseNameEndsWith(path, "W", 3);
}

TextureSurface* Texture_CloneForModel(const char* path) {
  // Null tells Model_LoadTextures to load the texture itself; a record means the model is served.
  if (!path || Texture_IsModelPrivate(path)) return nullptr;
  TextureSurface* original = nullptr;
  for (int32_t i = 0; i < SlotsInUse() && !original; ++i) {
    TextureSurface* s = gsDeviceResources.textureSlots[i];
    // The match is exact, with directory, case and extension included.
    if (s && std::strcmp(s->name, path) == 0) original = s;
  }
  if (!original) return nullptr;
  const int32_t slot = FirstFreeSlot();
  if (slot < 0) return original;  // no room for a copy: the model uses the original
  auto* copy = static_cast<TextureSurface*>(Util_Alloc(sizeof(TextureSurface)));
  if (!copy) return original;
  // The copy takes over the slotIndex along with the texture pointer, so RefreshCopies keeps it in
  // step with its original.
  std::memcpy(static_cast<void*>(copy), original, sizeof *copy);
  gsDeviceResources.textureSlots[slot] = copy;
  ++gnTextureCount;
  return copy;
}

uint32_t Texture_AddCopy(const TextureSurface* record) {
  // A null record, a full slot array and failed memory all return 0xFFFFFFFF. On success the
  // result is the slot the copy sits in, not its slotIndex.
  const int32_t slot = record ? FirstFreeSlot() : -1;
  if (slot < 0) return 0xFFFFFFFFu;
  auto* copy = static_cast<TextureSurface*>(Util_Alloc(sizeof(TextureSurface)));
  if (!copy) return 0xFFFFFFFFu;
  std::memcpy(static_cast<void*>(copy), record, sizeof *copy);
  gsDeviceResources.textureSlots[slot] = copy;
  ++gnTextureCount;
  return static_cast<uint32_t>(slot);
}

int Texture_WarmUpAll() {
  // One small opaque black triangle per texture in the top corner: the countdown's first
  // frame then uploads nothing, and the frame's clear hides the triangles.
  GfxScreenVertex corner[3] = {};
  const float xy[3][2] = {{0, 0}, {10, 0}, {0, 10}};
  for (int i = 0; i < 3; ++i) {
    corner[i].x = xy[i][0];
    corner[i].y = xy[i][1];
    corner[i].rhw = 1.0f;
    corner[i].diffuse = 0xFF000000u;
  }
  int bound = 0;
  Gfx_BeginScene();
  // Goes over every slot, so a texture shared by copies is drawn and counted once per record.
  for (TextureSurface* t : gsDeviceResources.textureSlots) {
    if (!t || !t->texture) continue;
    Texture_Bind(0, t);
    Gfx_DrawScreenPrimitive(4, corner, 3);
    ++bound;
  }
  Texture_Bind(0, nullptr);
  // Has to run before the scene is closed, and with no texture left bound from the loop.
  Render_WarmUpStagePrograms();
  Gfx_EndScene();
  return bound;
}

void Model_LoadTextures(const uint8_t* table, uint32_t tableSize, char* names, uint32_t nameCount, int32_t groupCount,
                        int32_t kind, Archive* archive) {
  if (!table || !names) return;
  uint32_t at = 0;
  uint32_t lastFlags = kTexCarGroup;  // what a leading "BU" texture of a car takes
  for (int32_t group = 0; group < groupCount; ++group) {
    // A group is a 16-byte header with its entry count at byte 12, then 8-byte entries with a name
    // index at byte 4; two entries make 32 bytes. Testing at > tableSize first keeps the unsigned
    // subtraction from wrapping.
    if (at > tableSize || tableSize - at < 16) {
      Log_Print("texture: model texture table ends inside group %d", group);
      return;
    }
    const uint32_t entries = static_cast<uint32_t>(table[at + 12] | table[at + 13] << 8);
    at += 16;
    // The step sits in the loop header, so that an entry skipped with continue still advances
    // through the table.
    for (uint32_t e = 0; e < entries; ++e, at += 8) {
      if (at > tableSize || tableSize - at < 8) {
        Log_Print("texture: model texture table ends inside group %d", group);
        return;
      }
      const uint32_t index = static_cast<uint32_t>(table[at + 4] | table[at + 5] << 8);
      if (index >= nameCount) {
        Log_Print("texture: model texture name %u of %u skipped", index, nameCount);
        continue;
      }
      char* record = names + static_cast<size_t>(index) * kNameRecordSize;
      // The caller's name array is changed in place: terminated here, then converted by the import
      // below.
      record[kNameRecordSize - 1] = '\0';
      gsRenderImports.textToFontUpper(record);
      // Cuts at the first backslash, so just the leading directory is replaced: "A\B\C" becomes
      // "B\C" under the textures directory. The extension is appended, as the ending rules skip
      // four characters.
      const char* slash = std::strchr(record, '\\');
      char path[kPathRoom];
      std::snprintf(path, sizeof path, "%s\\%s.tga", Config_GetTexturesDir(), slash ? slash + 1 : record);

      uint32_t flags;
      if (kind == 6) {
        if (Texture_CloneForModel(path)) continue;
        if (Texture_BaseNameEndsWith(path, "BU", 0) || Texture_BaseNameEndsWith(path, "B2", 0) ||
            Texture_BaseNameEndsWith(path, "B3", 0)) {
          // Takes the flags of the entry loaded before it, so "DOORBU" after "DOORBR" also gets
          // kTexNoGroup. Table order therefore matters.
          flags = lastFlags;
        } else if (Texture_BaseNameEndsWith(path, "BR", 0) || Texture_BaseNameEndsWith(path, "RU", 0) ||
                   Texture_BaseNameEndsWith(path, "W", 3)) {
          flags = kTexNoGroup;
        } else {
          flags = kTexCarGroup;
        }
      } else if (kind == 10) {
        flags = 0;
      } else {
        flags = kTexMipmap | kTexWorldGroup;
      }
      // Lives outside both loops and carries over from one group to the next; entries skipped or
      // served by a copy leave it alone.
      lastFlags = flags;
      // The result is dropped: the record is reached through its slot, and a texture that fails to
      // load does not stop the others.
      Texture_Load(archive, path, nullptr, nullptr, 0, static_cast<int32_t>(flags));
    }
  }
}

void Texture_SetKind(TextureSurface* record, int32_t kind) {
  if (record) record->kind = kind;
}

// Affects DDS files read from now on, reloads included; textures already made keep their format.
void Texture_SetBodfRule(int32_t flag) { gnTextureBodfRule = flag; }

void Texture_ResetState() {
  // The slot array itself is not emptied here. With records still in it, SlotsInUse would count
  // from zero and the loops would pass over them.
  gnTextureCount = 0;
  gnTextureBodfRule = 1;
}
