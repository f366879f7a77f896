// Shows what the container builder makes of a model container:
//   skarvold-model FILE [--textures ARCHIVE]            a loose container file
//   skarvold-model ARCHIVE ENTRY [--textures ARCHIVE]   a container inside a .bfl
//   ... --shadows FILE.tre   also the stage's shadow file (a file, else an entry of
//                            ARCHIVE): its groups, casters and ground shadow meshes
// Prints the node tree, the mesh table, each mesh's batches by texture run, the pool's
// fill counts and every refusal. Textures come from --textures, else from the archive
// holding the container; textures missing there are not loaded at all. Exit code 1 when
// the container or the shadow file is refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/env.h"
#include "host/host.h"
#include "render/model_internal.h"
#include "render/render.h"
#include "render/scene_internal.h"
#include "render/shadows_internal.h"

namespace {

// Builds a model container on a headless device and prints what the builder left in the global
// node, mesh, cell and object tables. main sets up the device, reads the container from a loose
// file or an archive entry, lists its textures, builds it and walks the tables. The shadow file
// comes last, because its report refers to the cells and objects already loaded. The image buffer
// stays allocated until the tables built from it have been released.
int Usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: skarvold-model FILE [--textures ARCHIVE] [--shadows FILE.tre]\n"
               "       skarvold-model ARCHIVE ENTRY [--textures ARCHIVE] [--shadows FILE.tre]\n");
  return out == stdout ? 0 : 2;
}

// The top byte is widened to unsigned before its shift, since an int shifted left by 24 could run
// into the sign bit. Bytes 78 56 34 12 read as 0x12345678.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Loads a file of the folder that becomes the data folder; null when unreadable.
uint8_t* LoadFile(const std::filesystem::path& file, uint32_t* size) {
  // This setting outlives the call. When a container and its --textures archive lie in different
  // folders, the archive is loaded second, so its folder is the one in force while the container
  // is built.
  Host_SetDataDir((Host_PathToUtf8(file.parent_path()) + "/").c_str());
  auto* data = static_cast<uint8_t*>(GameFile_LoadWhole(Host_PathToUtf8(file.filename()).c_str(), 1));
  *size = data ? GameFile_GetLastLoadSize() : 0;
  return data;
}

// On success the caller owns out->data and releases it with Util_Free. On failure out is left
// untouched, so a zeroed Archive still holds null. The path is made absolute first so that a bare
// file name also has a parent folder for LoadFile to use. Sizes above INT32_MAX are refused
// because the record keeps the size as a signed 32-bit number.
bool LoadArchive(const char* arg, Archive* out) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(Host_PathFromUtf8(arg), ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return false;
  uint32_t size = 0;
  uint8_t* data = LoadFile(file, &size);
  if (!data || size > INT32_MAX || !Archive_Check(data, size, arg)) {
    Util_Free(data);
    return false;
  }
  *out = Archive{data, static_cast<int32_t>(size), 1};
  return true;
}

// At most 12 bytes are read, so a name that fills them all needs no terminator. A null mesh prints
// as a dash.
std::string MeshName(const Mesh* m) { return m ? std::string(m->name, strnlen(m->name, 12)) : "-"; }

// The texture names of the container's groups, each checked against the archive.
// Returns the number missing; the loader would look for those on disk.
int ListTextures(const uint8_t* image, uint32_t size, const Archive* archive) {
  // The fixed header fields read below end within the first 48 bytes, so a shorter image is left
  // alone.
  if (size < 48) return 0;
  const uint32_t names = U32(image + 12);
  const uint32_t groups = U16(image + 36);
  // The group table follows the last region; the builder has checked those bounds.
  const uint64_t faces = U32(image + 32), vertices = U32(image + 20), perFace = U32(image + 16);
  // Sums the sizes of the regions before the group table; the count at offset 28 enters twice, at
  // 288 and at 160 bytes. With 1 at offset 24, 2 at offset 26, 10 faces, 8 vertices and the rest
  // zero, the table starts at 48 + 396 + 576 + 760 + 416 = 2196. The terms are 64-bit because a
  // 32-bit count times its record size can pass 32 bits.
  uint64_t at = 48 + uint64_t{U16(image + 24)} * 396 + (uint64_t{U16(image + 26)} + U16(image + 28)) * 288 +
                uint64_t{U16(image + 28)} * 160 + uint64_t{U16(image + 30)} * 136 + uint64_t{U16(image + 40)} * 28 +
                faces * 76 + vertices * 52 + perFace * 20 + uint64_t{U16(image + 38)} * 92;
  int missing = 0, index = 0;
  std::printf("textures:\n");
  // main calls this before the builder runs, so both loops test each record against size before
  // reading it. A group is a 16-byte header with its entry count at offset 12, followed by that
  // many 8-byte entries.
  for (uint32_t g = 0; g < groups && at + 16 <= size; ++g) {
    const uint32_t entries = U16(image + at + 12);
    at += 16;
    for (uint32_t e = 0; e < entries && at + 8 <= size; ++e, at += 8) {
      // The 16-bit number at offset 4 of an entry picks a 260-byte slot in the name table: index 3
      // lies 780 bytes after its start.
      const uint64_t name = names + uint64_t{U16(image + at + 4)} * 260;
      // An entry whose name slot would run past the image is passed over, neither listed nor
      // counted as missing.
      if (name + 260 > size) continue;
      std::string text(reinterpret_cast<const char*>(image + name),
                       strnlen(reinterpret_cast<const char*>(image + name), 259));
      // Only the part up to the first backslash is dropped, and the rest is lowered for the
      // lookup: "A\B\C" is searched as "b\c". The printed name keeps its full form.
      std::string base = text.substr(text.find('\\') == std::string::npos ? 0 : text.find('\\') + 1);
      for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      uint32_t found = 0;
      // Either extension counts as present, and .tga is looked up only when .dds was not found.
      // Without an archive each listed texture is missing.
      std::string entry = base + ".dds";
      bool there = archive && Archive_FindExact(archive, entry.data(), &found);
      entry = base + ".tga";
      there = there || (archive && Archive_FindExact(archive, entry.data(), &found));
      std::printf("  %d %s%s\n", index++, text.c_str(), there ? "" : "  missing");
      missing += there ? 0 : 1;
    }
  }
  return missing;
}

// Siblings are walked in a loop and children by recursion, two more spaces of indent per level.
// first must be the start of the array that holds the nodes, since the printed number is the
// distance from it. Positions are 16.16, so 98304 prints as 1.50.
void PrintTree(const SceneNode* node, const SceneNode* first, int depth) {
  for (; node; node = node->nextSibling) {
    std::printf("%*snode %td id %u type %u mesh %s at %.2f %.2f %.2f\n", 2 + 2 * depth, "", node - first, node->id,
                node->type,
                node->type == kSceneNodeMesh ? MeshName(static_cast<const Mesh*>(node->payload)).c_str() : "-",
                node->localMatrix[12] / 65536.0, node->localMatrix[13] / 65536.0, node->localMatrix[14] / 65536.0);
    // Bounds the recursion: nodes at depth 64 are still printed, but their children are not.
    if (depth < 64) PrintTree(node->firstChild, first, depth + 1);
  }
}

// A null object ends the loop before its first step and gives -1, the same answer as an object
// that is not in the table.
int32_t ObjectIndex(const StageObject* o) {
  for (int32_t i = 0; o && i < kStageObjectTableSize; ++i)
    if (gaStageObjects[i] == o) return i;
  return -1;
}

// The shadow file as the stage reader builds it over the loaded stage; false when refused.
bool PrintShadows(const uint8_t* file, uint32_t size, const char* name) {
  // The grid is built from the loaded cells ahead of the shadow reader, and only when the
  // container brought cells; main clears it during the final release.
  if (gnStageCellCount > 0) Grid_Build();
  if (!Shadow_InitStage(file, size, name, nullptr)) return false;
  // Refers to the global record that Shadow_InitStage has just filled, so it is read only after
  // that call succeeded and before main releases the stage.
  const ShadowStage& s = gsShadowStage;
  std::printf("shadows: %s\n", name);
  const float* v[4] = {s.light, s.normal, s.up, s.across};
  std::printf("  light %.3f %.3f %.3f normal %.3f %.3f %.3f up %.3f %.3f %.3f across %.3f %.3f %.3f\n", v[0][0],
              v[0][1], v[0][2], v[1][0], v[1][1], v[1][2], v[2][0], v[2][1], v[2][2], v[3][0], v[3][1], v[3][2]);
  std::printf("  groups: %d\n", s.groupCount);
  for (int32_t g = 0; g < s.groupCount; ++g) {
    const ShadowGroup& group = s.groups[g];
    // A cell of 0xFFFF means the group has none and prints as -1.
    std::printf("  group %d at %.2f %.2f cell %d casters %u faces %d vertices %d\n", g, group.centreX / 65536.0,
                group.centreZ / 65536.0, group.cell == 0xFFFF ? -1 : group.cell, group.casterCount,
                group.mesh->faceCount, group.mesh->vertexCount);
    for (int32_t c = 0; c < group.casterCount; ++c) {
      const ShadowCaster& k = group.casters[c];
      const int32_t object = ObjectIndex(k.object);
      std::printf("    caster %d at %.2f %.2f footprint %.2f %.2f extents %.2f %.2f vertices %d object ", c,
                  k.x / 65536.0, k.z / 65536.0, k.footX / 65536.0, k.footZ / 65536.0, k.halfN / 65536.0,
                  k.halfU / 65536.0, k.vertexCount);
      // A null object also gives a negative index, so k.object is followed only in the other
      // branch.
      if (object < 0) {
        std::printf("none\n");
      } else {
        std::printf("%d %s\n", object, MeshName(k.object->mesh).c_str());
      }
    }
  }
  int32_t meshes = 0;
  // A first pass counts the cells that have a ground mesh, so that the total can be printed ahead
  // of the list.
  for (int32_t cell = 0; cell < gnStageCellCount; ++cell) meshes += Shadow_GetCellGroundMesh(cell) ? 1 : 0;
  std::printf("  ground meshes: %d\n", meshes);
  for (int32_t cell = 0; cell < gnStageCellCount; ++cell) {
    const Mesh* m = Shadow_GetCellGroundMesh(cell);
    if (!m) continue;
    std::printf("    cell %d %s vertices %d faces %d buffer %d first %d flags 0x%x\n", cell, MeshName(m).c_str(),
                m->vertexCount, m->faceCount, m->vertexBuffer, m->firstVertex, m->flags);
    // Three indices make a face: an indexCount of 36 prints as 12 faces.
    for (int32_t b = 0; b < m->batchCount; ++b)
      std::printf("      batch %d texture %d faces %d\n", b, m->batches[b]->textureSlot, m->batches[b]->indexCount / 3);
  }
  return true;
}

// Serves the mesh table, the cells and the objects alike. index is the owner's number, so "cell
// mesh 3" is the mesh of cell 3 and not entry 3 of the mesh table.
void PrintMesh(const char* kind, int index, const Mesh* m) {
  std::printf("  %s %d %s vertices %d faces %d buffer %d first %d lods %u volumes %u flags 0x%x\n", kind, index,
              MeshName(m).c_str(), m->vertexCount, m->faceCount, m->vertexBuffer, m->firstVertex, m->detailLevelCount,
              m->volumeCount, m->flags);
  for (int32_t b = 0; b < m->batchCount; ++b) {
    const MeshBatch* batch = m->batches[b];
    std::printf("    batch %d texture %d faces %d vertices %d-%d\n", b, batch->textureSlot, batch->indexCount / 3,
                batch->lowestVertex, batch->highestVertex);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout);
  std::vector<std::string> positional;
  const char* texturesArg = nullptr;
  const char* shadowsArg = nullptr;
  // An option given last, without its value, falls through to the "--" test and ends in the usage
  // text. A single dash does not mark an option, so "-a" is taken as a file name.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--textures") == 0 && i + 1 < argc) {
      texturesArg = argv[++i];
    } else if (std::strcmp(argv[i], "--shadows") == 0 && i + 1 < argc) {
      shadowsArg = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return Usage();
    } else {
      positional.emplace_back(argv[i]);
    }
  }
  if (positional.empty() || positional.size() > 2) return Usage();

  // Set before the first graphics call, so that the device setup below already sees it.
  Host_SetEnv("SKARVOLD_HEADLESS", "1");
  if (!Gfx_SetMode(640, 480, false) || !Device_SetMode(640, 480, 32) || !Device_ResetRenderState()) {
    std::fprintf(stderr, "skarvold-model: no graphics device\n");
    return 1;
  }
  Host_SetUserDir("");

  // Both start zeroed. For a loose container file holder.loaded stays 0, and that flag later
  // decides whether textures and the shadow entry may come from the container's own archive.
  Archive holder{}, textures{};
  uint8_t* image = nullptr;
  uint32_t size = 0;
  std::error_code ec;
  if (positional.size() == 2) {
    if (!LoadArchive(positional[0].c_str(), &holder)) {
      std::fprintf(stderr, "skarvold-model: %s is not a readable archive\n", positional[0].c_str());
      return 1;
    }
    // The lookup gets a writable copy of the name, which leaves the argument as typed for the
    // error message.
    std::string entry = positional[1];
    const uint8_t* data = Archive_FindExact(&holder, entry.data(), &size);
    if (!data) {
      std::fprintf(stderr, "skarvold-model: %s has no entry %s\n", positional[0].c_str(), positional[1].c_str());
      Util_Free(holder.data);
      return 1;
    }
    // A copy of its own: the builder changes the image and ties records to it.
    image = static_cast<uint8_t*>(Util_Alloc(size ? size : 1));
    // An empty entry still gets a one-byte buffer, and the size test further down then refuses it.
    std::memcpy(image, data, size);
  } else {
    const std::filesystem::path file = std::filesystem::absolute(Host_PathFromUtf8(positional[0]), ec);
    if (ec || !std::filesystem::is_regular_file(file, ec) || !(image = LoadFile(file, &size))) {
      std::fprintf(stderr, "skarvold-model: cannot read %s\n", positional[0].c_str());
      return 1;
    }
  }
  if (texturesArg && !LoadArchive(texturesArg, &textures)) {
    std::fprintf(stderr, "skarvold-model: %s is not a readable archive\n", texturesArg);
    Util_Free(image);
    Util_Free(holder.data);
    return 1;
  }
  Archive* archive = texturesArg ? &textures : (holder.loaded ? &holder : nullptr);

  // The size test comes first, so the four signature bytes are compared only when a whole 48-byte
  // header is there.
  if (size < 48 || std::memcmp(image, "PP_F", 4) != 0) {
    std::fprintf(stderr, "skarvold-model: refused: not a model container\n");
    Util_Free(image);
    Util_Free(holder.data);
    Util_Free(textures.data);
    return 1;
  }
  if (ListTextures(image, size, archive) > 0) {
    std::printf("  textures missing: none loaded\n");
    // Bytes 36 and 37 hold the group count. Clearing them in the image before the build leaves no
    // texture group to load, so one missing texture drops them all.
    image[36] = image[37] = 0;
  }
  SceneNode* root = Model_LoadContainer(image, size, nullptr, archive);
  if (!root) {
    std::fprintf(stderr, "skarvold-model: refused: see the messages above\n");
    Util_Free(image);
    Util_Free(holder.data);
    Util_Free(textures.data);
    return 1;
  }
  std::printf("nodes: %d\n", gnSceneNodeCount);
  PrintTree(root, root, 0);
  std::printf("mesh table: %d\n", gnMeshCount);
  for (int32_t i = 0; i < gnMeshCount; ++i)
    if (gaMeshTable[i]) PrintMesh("mesh", i, gaMeshTable[i]);
  std::printf("cells: %d\n", gnStageCellCount);
  for (int32_t i = 0; i < gnStageCellCount; ++i) {
    const StageCell* c = gaStageCells[i];
    std::printf("  cell %d at %.2f %.2f\n", i, c->centreX / 65536.0, c->centreZ / 65536.0);
    if (c->mesh) PrintMesh("cell mesh", i, c->mesh);
  }
  std::printf("objects: %d\n", gnStageObjectCount);
  for (int32_t i = 0; i < gnStageObjectCount; ++i) {
    const StageObject* o = gaStageObjects[i];
    std::printf("  object %d at %.2f %.2f %.2f\n", i, o->position[0] / 65536.0, o->position[1] / 65536.0,
                o->position[2] / 65536.0);
    if (o->mesh) PrintMesh("object mesh", i, o->mesh);
  }
  std::printf("pool:");
  // Unused buffers are left out, so the numbers printed may have gaps.
  for (int32_t b = 0; b < kDeviceVertexPoolSize; ++b)
    if (gsDeviceResources.vertexPoolFill[b]) std::printf(" buffer %d fill %d", b, gsDeviceResources.vertexPoolFill[b]);
  std::printf("\n");
  if (gaTextBuffer[0]) std::printf("unplaced: %s\n", gaTextBuffer);
  std::printf("textures loaded: %d\n", gnTextureCount);
  // A shadow failure only sets this value and goes on, so the release calls at the end still run.
  int status = 0;
  if (shadowsArg) {
    // A file of that name, else the entry of the archive holding the container.
    uint8_t* shadowFile = nullptr;
    uint32_t shadowSize = 0;
    const std::filesystem::path path = std::filesystem::absolute(Host_PathFromUtf8(shadowsArg), ec);
    if (!ec && std::filesystem::is_regular_file(path, ec)) {
      shadowFile = LoadFile(path, &shadowSize);
    } else if (holder.loaded) {
      std::string entry = shadowsArg;
      if (const uint8_t* data = Archive_FindExact(&holder, entry.data(), &shadowSize)) {
        shadowFile = static_cast<uint8_t*>(Util_Alloc(shadowSize ? shadowSize : 1));
        std::memcpy(shadowFile, data, shadowSize);
      }
    }
    // Pushes out the report so far, so that it stands before any error text when both streams go
    // to the same place.
    std::fflush(stdout);
    if (!shadowFile) {
      std::fprintf(stderr, "skarvold-model: cannot read %s\n", shadowsArg);
      status = 1;
    } else if (!PrintShadows(shadowFile, shadowSize,
                             Host_PathToUtf8(Host_PathFromUtf8(shadowsArg).filename()).c_str())) {
      std::fprintf(stderr, "skarvold-model: shadows refused: see the messages above\n");
      status = 1;
    }
    Util_Free(shadowFile);
  }
  std::fflush(stdout);
  // The shadow stage, containers, grid and stage meshes go before the scene graph and the
  // textures. The image is freed after them, because the builder ties records to it.
  Shadow_ReleaseStage();
  Model_ResetContainers();
  Grid_Clear();
  Model_FreeStageMeshes();
  Scene_ResetGraph();
  Device_ReleaseTextures();
  Device_FreeTextureRecords();
  Util_Free(image);
  Util_Free(holder.data);
  Util_Free(textures.data);
  return status;
}
