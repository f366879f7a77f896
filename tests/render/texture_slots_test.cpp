// Texture records by name: archive before disk, the slot table and the memory counter,
// model texture tables with shared copies, and reloading after a display-mode change.
#include <cstring>
#include <string>

#include "fixtures/texture_files.h"
#include "gfx/gfx_internal.h"
#include "render_test_support.h"
#include "support/support.h"

namespace {

using fixtures::Bytes;
using rendertest::Texels;

// One colour fills the whole picture, so reading a single texel is enough to tell which file a
// texture came from.
Bytes Tga(uint32_t colour, int w = 2, int h = 2) {
  return fixtures::BuildTga(w, h, 32, std::vector<uint32_t>(static_cast<size_t>(w * h), colour));
}
Bytes Dds(uint32_t colour) { return fixtures::BuildDdsArgb(2, 2, std::vector<uint32_t>(4, colour), true); }

class TextureSlotsTest : public rendertest::DeviceTest {
 protected:
  // The device comes up first. The cache is cleared after the data directory is set, so that files
  // are looked up in this test's own folder.
  void SetUp() override {
    DeviceTest::SetUp();
    Host_SetUserDir("");
    Host_SetDataDir((dir_.path().string() + "/").c_str());
    GameFile_ClearDirectoryCache();
  }
  void TearDown() override {
    // The data directory is let go while dir_ still exists, because members are destroyed only
    // after TearDown, and the device goes last.
    Host_SetDataDir(nullptr);
    GameFile_ClearDirectoryCache();
    DeviceTest::TearDown();
  }
  Archive* MakeArchive(const std::vector<fixtures::BflEntry>& entries) {
    bfl_ = fixtures::BuildBfl(entries);
    archive_ = Archive{bfl_.data(), static_cast<int32_t>(bfl_.size()), 1};
    return &archive_;
  }
  // A missing record or device texture reads as 0. None of the expected colours is 0, so a failed
  // load cannot pass for a good one.
  static uint32_t FirstTexel(const TextureSurface* s) { return s && s->texture ? Texels(s->texture)[0] : 0; }

  testsupport::TempDir dir_;
  Bytes bfl_;
  Archive archive_{};
};

TEST_F(TextureSlotsTest, LoadByNameLooksInTheArchiveThenOnDisk) {
  // The same names exist on disk and in the archive in different colours, so the first texel tells
  // which source and which extension was taken.
  fixtures::WriteFile(dir_ / "NewImage" / "lgt_red.tga", Tga(0xFF0000FFu));
  fixtures::WriteFile(dir_ / "NewImage" / "a.b.tga", Tga(0xFF0000FEu));
  Archive* both = MakeArchive({{"lgt_red.dds", Dds(0xFF00FF00u)}, {"lgt_red.tga", Tga(0xFFFF0000u)},
                               {"a.b.dds", Dds(0xFF123456u)}});
  // The request is for a .tga, yet the archive's .dds is preferred. The record's name keeps the
  // case of the stem and gets the extension really used, in capitals. For "a.b.tga" only the part
  // after the last dot is replaced.
  const struct {
    const char* path;
    uint8_t diskOnly;
    uint8_t found;
    uint32_t colour;
    const char* name;
  } cases[] = {
      {"\\NEWIMAGE\\lgt_red.tga", 0, 1, 0xFF00FF00u, "\\NEWIMAGE\\lgt_red.DDS"},
      {"\\NEWIMAGE\\LGT_RED.TGA", 0, 1, 0xFF00FF00u, "\\NEWIMAGE\\LGT_RED.DDS"},
      {"\\NEWIMAGE\\lgt_red.tga", 1, 0, 0xFF0000FFu, "\\NEWIMAGE\\lgt_red.TGA"},
      {"\\NEWIMAGE\\a.b.tga", 0, 1, 0xFF123456u, "\\NEWIMAGE\\a.b.DDS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.diskOnly ? " disk only" : ""));
    // The starting values are ones a load would not store, so it shows whether the outputs were
    // written.
    uint8_t found = 7;
    int32_t size = -1;
    TextureSurface* s = Texture_Load(both, c.path, &found, &size, c.diskOnly, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(found, c.found);
    // The size is written for an archive hit and left alone for a disk file, hence the -1. The
    // colour passed to Dds does not affect its length.
    EXPECT_EQ(size, c.found ? static_cast<int32_t>(Dds(0).size()) : -1);
    EXPECT_EQ(FirstTexel(s), c.colour);
    EXPECT_STREQ(s->name, c.name);
  }
  // Only a .tga entry: that one; a miss in the archive falls back to the file.
  Archive* tgaOnly = MakeArchive({{"lgt_red.tga", Tga(0xFFFF0000u)}});
  // MakeArchive reuses the fixture's one record, so "both" now refers to this smaller archive as
  // well.
  EXPECT_EQ(FirstTexel(Texture_Load(tgaOnly, "\\NEWIMAGE\\lgt_red.tga", nullptr, nullptr, 0, 0)), 0xFFFF0000u);
  EXPECT_EQ(FirstTexel(Texture_Load(tgaOnly, "\\NEWIMAGE\\a.b.tga", nullptr, nullptr, 0, 0)), 0xFF0000FEu);
  // An archive that is not loaded is not consulted.
  tgaOnly->loaded = 0;
  EXPECT_EQ(FirstTexel(Texture_Load(tgaOnly, "\\NEWIMAGE\\lgt_red.tga", nullptr, nullptr, 0, 0)), 0xFF0000FFu);
}

// A texture missing on disk is a required game file: the load-error box offers Retry,
// and the texture loads once it is there.
TEST_F(TextureSlotsTest, AMissingFileAsksForRetry) {
  // The hook is a plain function pointer and its lambda cannot capture, so what it shares with the
  // test has to be static.
  static int boxes = 0;
  static std::filesystem::path file;
  // Statics outlive a single run of the test, so the count and the path are set again each time.
  boxes = 0;
  file = dir_ / "Art" / "late.tga";
  // The hook plays the user: it puts the file in place while the box is open and answers Retry.
  // The directory cache has to be cleared too, or the second attempt could be answered from a
  // listing made before the file existed.
  static const HostDialogHook hook = {nullptr, [](const SDL_MessageBoxData*, int* button) {
                                        ++boxes;
                                        fixtures::WriteFile(file, Tga(0xFF445566u));
                                        GameFile_ClearDirectoryCache();
                                        *button = kHostButtonRetry;
                                        return true;
                                      }};
  Host_SetMessageBoxHook(&hook);
  TextureSurface* s = Texture_Load(nullptr, "Art\\late.tga", nullptr, nullptr, 0, 0);
  // The hook is removed straight after the load, before any check, so that it cannot answer a box
  // raised later.
  Host_SetMessageBoxHook(nullptr);
  EXPECT_EQ(boxes, 1);
  EXPECT_STREQ(GameFile_GetLastMissing(), "Art\\late.TGA");
  EXPECT_EQ(FirstTexel(s), 0xFF445566u);
}

TEST_F(TextureSlotsTest, SlotsFillFromTheFirstFreeAndTheMemoryCounterGrows) {
  Archive* archive = MakeArchive({{"big.tga", Tga(0xFF010203u, 64, 64)}, {"sq.dds", Dds(0xFF040506u)}});
  TextureSurface* a = Texture_Load(archive, "x\\big.tga", nullptr, nullptr, 0, 0);
  TextureSurface* b = Texture_Load(archive, "x\\sq.tga", nullptr, nullptr, 0, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->slotIndex, 0);
  EXPECT_EQ(b->slotIndex, 1);
  EXPECT_EQ(gpDeviceResources->textureSlots[1], b);
  EXPECT_EQ(gnTextureCount, 2);
  // A TGA counts 4 bytes a texel, a DDS 1.
  EXPECT_EQ(gsDeviceCounters.textureBytes, 64u * 64u * 4u + 4u);
  // The two textures come to 64 * 64 * 4 + 4 = 16388 bytes, and division by 1024 drops the
  // remainder, giving 16.
  EXPECT_EQ(Device_GetTextureMemoryKb(), 16);

  // A freed slot is the next one taken.
  gpDeviceResources->textureSlots[0] = nullptr;
  // The device texture is released first, because its pointer is held in the record freed on the
  // next line.
  Gfx_ReleaseTexture(a->texture);
  Util_Free(a);
  TextureSurface* c = Texture_Load(archive, "x\\sq.tga", nullptr, nullptr, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->slotIndex, 0);
  // The count is 3 although two slots are in use: clearing a slot by hand does not lower it. It
  // therefore cannot be read as the number of live textures.
  EXPECT_EQ(gnTextureCount, 3);

  // Copies take free slots and keep the original's index; kinds are per record.
  const uint32_t copySlot = Texture_AddCopy(b);
  ASSERT_EQ(copySlot, 2u);
  TextureSurface* copy = gpDeviceResources->textureSlots[2];
  // A copy's slotIndex names the original's slot, not its own: this one sits in slot 2 and says 1.
  // The device texture is shared, not loaded again.
  EXPECT_EQ(copy->slotIndex, 1);
  EXPECT_EQ(copy->texture, b->texture);
  Texture_SetKind(copy, 5);
  // A null record must be accepted and ignored.
  Texture_SetKind(nullptr, 5);
  EXPECT_EQ(copy->kind, 5);
  EXPECT_EQ(b->kind, 0);
  // The remaining slots are filled with the same pointer, which makes the table full without
  // loading some two thousand textures.
  for (int32_t i = 3; i < kDeviceTextureSlots; ++i) gpDeviceResources->textureSlots[i] = b;
  EXPECT_EQ(Texture_AddCopy(b), 0xFFFFFFFFu);
  testsupport::LogCapture log;
  EXPECT_EQ(Texture_Load(archive, "x\\sq.tga", nullptr, nullptr, 0, 0), nullptr);
  EXPECT_NE(log.Text().find("texture: x\\sq.DDS not loaded: all 2048 texture slots are in use"), std::string::npos);
  for (int32_t i = 3; i < kDeviceTextureSlots; ++i) gpDeviceResources->textureSlots[i] = nullptr;
}

// Where a model's texture of that name is looked for.
std::string Path(const char* name) { return std::string(Config_GetTexturesDir()) + "\\" + name + ".tga"; }

// A model's texture table: one group header, then entries naming 260-byte records.
struct ModelTable {
  Bytes table;
  std::vector<char> names;
  // Each name gets a zero-filled record of 260 bytes, so a copied string is terminated and must be
  // shorter than that. The loader changes the names in place, which is why the table keeps them as
  // writable characters.
  ModelTable(const std::vector<const char*>& entries) : names(entries.size() * 260, '\0') {
    table.resize(16, 0);
    // The entry count goes into a single byte of the header, so a table built here can hold at
    // most 255 entries.
    table[12] = static_cast<uint8_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      std::strcpy(&names[i * 260], entries[i]);
      // An entry is 8 bytes long, with the index of its name record in byte 4.
      const Bytes entry = {0, 0, 0, 0, static_cast<uint8_t>(i), 0, 0, 0};
      table.insert(table.end(), entry.begin(), entry.end());
    }
  }
  void Load(int32_t kind, Archive* archive) {
    Model_LoadTextures(table.data(), static_cast<uint32_t>(table.size()), names.data(),
                       static_cast<uint32_t>(names.size() / 260), 1, kind, archive);
  }
};

TEST_F(TextureSlotsTest, WarmUpDrawsOneCornerTrianglePerLoadedTexture) {
  Archive* archive = MakeArchive({{"one.tga", Tga(0xFF010203u)}, {"two.dds", Dds(0xFF040506u)}});
  TextureSurface* a = Texture_Load(archive, "x\\one.tga", nullptr, nullptr, 0, 0);
  TextureSurface* b = Texture_Load(archive, "x\\two.tga", nullptr, nullptr, 0, 0);
  ASSERT_TRUE(a && b);
  // A record whose device texture is gone (a lost display mode) is passed over.
  TextureSurface empty = *b;
  empty.texture = nullptr;
  // The stack record is only the pattern: slot 2 receives a record of its own, which is freed at
  // the end of the test.
  ASSERT_EQ(Texture_AddCopy(&empty), 2u);
  // Drawing commands may already be queued, so the position is noted and only those added by the
  // warm-up are examined.
  const size_t first = gsGfxFrame.commands.size();
  EXPECT_EQ(Texture_WarmUpAll(), 2);
  std::vector<const GfxCommand*> draws;
  for (size_t i = first; i < gsGfxFrame.commands.size(); ++i)
    if (gsGfxFrame.commands[i].kind == kGfxCmdDraw) draws.push_back(&gsGfxFrame.commands[i]);
  ASSERT_EQ(draws.size(), 2u);
  const GfxTexture* bound[2] = {a->texture, b->texture};
  for (size_t d = 0; d < draws.size(); ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(draws[d]->primitiveType, 4u);  // a triangle list
    EXPECT_EQ(draws[d]->preTransformed, 1);
    EXPECT_EQ(draws[d]->vertexCount, 3u);
    // Each draw refers to its recorded state by index, which shows what was bound at that moment.
    // The draws come in slot order, a first and then b.
    EXPECT_EQ(gsGfxFrame.states[draws[d]->stateIndex].stages[0].texture, bound[d]);
  }
  // The record added by hand is also taken away by hand, and the count is lowered to fit.
  Util_Free(gpDeviceResources->textureSlots[2]);
  gpDeviceResources->textureSlots[2] = nullptr;
  --gnTextureCount;
}

TEST_F(TextureSlotsTest, ModelTablesChooseFlagsAndShareCarTextures) {
  Archive* archive = MakeArchive({{"body.tga", Tga(0xFF101010u)},   {"bodybu.tga", Tga(0xFF202020u)},
                                  {"wheelbr.tga", Tga(0xFF303030u)}, {"roofw001.tga", Tga(0xFF404040u)},
                                  {"tree.tga", Tga(0xFF505050u)},    {"glass.tga", Tga(0xFF606060u)}});
  // Names are upper-cased in place and found under the textures folder by their last part.
  ModelTable car({"cars\\body", "cars\\bodybu", "cars\\wheelbr", "cars\\roofw001"});
  car.Load(6, archive);
  EXPECT_STREQ(&car.names[0], "CARS\\BODY");
  const struct {
    const char* name;
    uint32_t flags;
  } expected[] = {
      {"BODY", kTexCarGroup},
      {"BODYBU", kTexCarGroup},  // as the texture before it
      {"WHEELBR", kTexNoGroup},
      {"ROOFW001", kTexNoGroup},
  };
  ASSERT_EQ(gnTextureCount, 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    const TextureSurface* s = gpDeviceResources->textureSlots[i];
    EXPECT_EQ(s->name, Path(expected[i].name));
    // The archive and alpha flags follow from the source and the 32-bit test pictures, so they are
    // masked out to leave the group chosen for the name.
    EXPECT_EQ(s->flags & ~(kTexInArchive | kTexAlpha), expected[i].flags);
    EXPECT_EQ(s->archive, archive);
  }

  // A second car shares the shared names through copies; private ones load again.
  ModelTable second({"cars\\body", "cars\\wheelbr", "cars\\roofw001"});
  second.Load(6, archive);
  // Three more entries take slots 4 to 6, whether shared or not: a copy uses up a slot just as a
  // fresh load does.
  ASSERT_EQ(gnTextureCount, 7);
  const TextureSurface* bodyCopy = gpDeviceResources->textureSlots[4];
  EXPECT_EQ(bodyCopy->name, Path("BODY"));
  EXPECT_EQ(bodyCopy->slotIndex, 0);
  EXPECT_EQ(bodyCopy->texture, gpDeviceResources->textureSlots[0]->texture);
  // The wheel texture is private to its model, so the second car gets its own device texture, and
  // a slotIndex equal to its own slot.
  EXPECT_NE(gpDeviceResources->textureSlots[5]->texture, gpDeviceResources->textureSlots[2]->texture);
  EXPECT_EQ(gpDeviceResources->textureSlots[5]->slotIndex, 5);
  EXPECT_EQ(Texture_IsModelPrivate(Path("ROOFW001").c_str()), 1);
  EXPECT_EQ(Texture_IsModelPrivate(Path("BODY").c_str()), 0);
  EXPECT_EQ(Texture_CloneForModel(Path("NONE").c_str()), nullptr);

  // Scenery takes the world group with mipmaps, kind 10 nothing.
  ModelTable world({"stage\\tree"}), plain({"hud\\glass"});
  world.Load(3, archive);
  plain.Load(10, archive);
  EXPECT_EQ(gpDeviceResources->textureSlots[7]->flags & ~(kTexInArchive | kTexAlpha), kTexWorldGroup | kTexMipmap);
  EXPECT_EQ(gpDeviceResources->textureSlots[8]->flags & ~(kTexInArchive | kTexAlpha), 0u);

  // A table shorter than its counts stops at its end.
  ModelTable cut({"cars\\body", "cars\\glass"});
  // The table shrinks from 16 + 2 * 8 = 32 bytes to 28. The second entry begins at 24 and is cut
  // just before its name index, so one texture loads and the count goes from 9 to 10.
  cut.table.resize(cut.table.size() - 4);
  testsupport::LogCapture log;
  cut.Load(3, archive);
  EXPECT_EQ(gnTextureCount, 10);
  EXPECT_NE(log.Text().find("texture: model texture table ends"), std::string::npos);
}

TEST_F(TextureSlotsTest, ReloadAllAfterAModeChangeRestoresArchiveTexturesAndTheirCopies) {
  fixtures::WriteFile(dir_ / "Loose" / "file.tga", Tga(0xFF0A0B0Cu));
  Archive* archive = MakeArchive({{"body.tga", Tga(0xFF112233u)}, {"dial.dds", Dds(0x80445566u)}});
  ModelTable car({"cars\\body"});
  car.Load(6, archive);
  car.Load(6, archive);  // a copy in slot 1
  TextureSurface* dial = Texture_Load(archive, "x\\dial.tga", nullptr, nullptr, 0, 0);
  TextureSurface* loose = Texture_Load(nullptr, "Loose\\file.tga", nullptr, nullptr, 0, 0);
  ASSERT_TRUE(dial && loose);
  TextureSurface* body = gpDeviceResources->textureSlots[0];
  TextureSurface* copy = gpDeviceResources->textureSlots[1];
  ASSERT_EQ(copy->texture, body->texture);
  const uint64_t bytes = gsDeviceCounters.textureBytes;

  // Without a mode change the file texture keeps its device texture.
  GfxTexture* looseTexture = loose->texture;
  Texture_ReloadAll();
  EXPECT_EQ(loose->texture, looseTexture);
  EXPECT_EQ(copy->texture, body->texture);

  // The mode change drops the device textures but keeps the records, so pointers to records stay
  // good while pointers to device textures do not.
  Device_ChangeMode(640, 480, 32, 0, 0);
  EXPECT_EQ(body->texture, nullptr);
  EXPECT_EQ(copy->texture, nullptr);
  Texture_ReloadAll();
  ASSERT_NE(body->texture, nullptr);
  EXPECT_EQ(FirstTexel(body), 0xFF112233u);
  // The copy is pointed at the original's new device texture and does not get one of its own, so
  // the sharing survives the reload.
  EXPECT_EQ(copy->texture, body->texture);
  EXPECT_EQ(FirstTexel(dial), 0x80445566u);
  EXPECT_EQ(loose->texture, nullptr);
  // Before the change the counter held 16 bytes for body, 4 for dial and 16 for the loose file. A
  // texture from disk is not reloaded, so its 2 * 2 * 4 bytes are gone; the copy was never
  // counted.
  EXPECT_EQ(gsDeviceCounters.textureBytes, bytes - 2u * 2u * 4u);

  // One record again; a name missing from its archive leaves it without a texture.
  Texture_Reload(dial);
  EXPECT_EQ(FirstTexel(dial), 0x80445566u);
  // The record was named "x\dial.DDS" when it was loaded, and the new name has the same length, so
  // it fits in place.
  std::strcpy(dial->name, "x\\gone.DDS");
  // The buffer is emptied first, so the message checked below must come from this reload.
  gaTextBuffer[0] = '\0';
  Texture_Reload(dial);
  EXPECT_EQ(dial->texture, nullptr);
  EXPECT_STREQ(gaTextBuffer, "couldn't find texture =  x\\gone.DDS");
}

}  // namespace
