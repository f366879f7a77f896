/*
 * Checks the tables that describe records stored with 4-byte pointer slots, and the code that
 * turns them into records with 8-byte pointers. A layout lists spans to copy and pointer slots
 * that the conversion sets to zero on either side. Links are restored in a separate step: the
 * caller reads a stored offset from the disk form and resolves it against the array of converted
 * records. Converted blocks are registered against an address inside the file block, and Util_Free
 * and Util_Realloc keep that registry in step, which the tests follow through its count.
 */
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "car/car_records.h"
#include "host/host.h"
#include "race/race_records.h"
#include "render/render.h"

namespace {

// Pairs a layout with sizes stated apart from its table, so a table whose own sizes drift is
// caught.
struct NamedLayout {
  const char* name;
  const DiskLayout* layout;
  uint16_t diskSize;    // the stored size the game's files use
  uint16_t memorySize;  // sizeof the record
};

// The loops below run over this list, so a layout added here gets the table, round-trip, zeroing
// and short-record checks. The Material row is measured against MeshVolume, the record it fills.
const NamedLayout kLayouts[] = {
    {"SceneNode", &gsSceneNodeDiskLayout, 396, sizeof(SceneNode)},
    {"Mesh", &gsMeshDiskLayout, 288, sizeof(Mesh)},
    {"StageObject", &gsStageObjectDiskLayout, 160, sizeof(StageObject)},
    {"StageCell", &gsStageCellDiskLayout, 136, sizeof(StageCell)},
    {"Material", &gsMaterialDiskLayout, 92, sizeof(MeshVolume)},
    {"CarState", &gsCarStateDiskLayout, 3108, sizeof(CarState)},
    {"CarDamage", &gsCarDamageDiskLayout, 1232, sizeof(CarDamage)},
    {"ReplayHeader", &gsReplayHeaderDiskLayout, 272, sizeof(ReplayFileHeader)},
};

using Bytes = std::vector<uint8_t>;

// Stores the value low byte first: 396 = 0x18c becomes 8c 01 00 00. The caller must leave room for
// four bytes at the offset.
void PutU32At(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Every byte differs from its neighbours, so a span off by one byte shows.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  // On its own i * 7 repeats every 256 bytes; adding i >> 8 makes bytes 256 apart differ too. With
  // seed 0x31 the bytes start 0x31, 0x38, 0x3f, and byte 256 is 0x32.
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// DiskLayout_ToDisk writes pointer slots as zero, so a byte-for-byte round trip only holds for
// input whose slots are zero to begin with.
void ZeroSlots(Bytes& disk, const DiskLayout& l) {
  for (int i = 0; i < l.pointerCount; ++i) PutU32At(disk, l.pointers[i].diskOffset, 0);
}

TEST(DiskLayoutTables, CoverEveryStoredByteOnceAndStayInsideBothForms) {
  for (const NamedLayout& n : kLayouts) {
    SCOPED_TRACE(n.name);
    const DiskLayout& l = *n.layout;
    EXPECT_EQ(l.diskSize, n.diskSize);
    EXPECT_EQ(l.memorySize, n.memorySize);
    // Counts how often each byte is claimed by a span or a pointer. The bounds are asserted before
    // counting because the table's own offsets index these counters.
    std::vector<int> diskUse(l.diskSize), memUse(l.memorySize);
    for (int i = 0; i < l.spanCount; ++i) {
      const DiskLayoutSpan& s = l.spans[i];
      ASSERT_LE(s.diskOffset + s.length, l.diskSize);
      ASSERT_LE(s.memoryOffset + s.length, l.memorySize);
      for (int k = 0; k < s.length; ++k) ++diskUse[s.diskOffset + k], ++memUse[s.memoryOffset + k];
    }
    for (int i = 0; i < l.pointerCount; ++i) {
      const DiskLayoutPointer& p = l.pointers[i];
      // A slot takes 4 bytes on disk but 8 in memory, where it must also sit on an 8-byte boundary
      // to match a pointer field.
      ASSERT_LE(p.diskOffset + 4, l.diskSize);
      ASSERT_LE(p.memoryOffset + 8, l.memorySize);
      EXPECT_EQ(p.memoryOffset % 8, 0) << "pointer at " << p.memoryOffset;
      for (int k = 0; k < 4; ++k) ++diskUse[p.diskOffset + k];
      for (int k = 0; k < 8; ++k) ++memUse[p.memoryOffset + k];
    }
    // A count of 0 would lose a stored byte, and 2 would let two entries claim the same one. In
    // memory 0 is allowed, for padding or fields without a stored counterpart.
    for (size_t i = 0; i < diskUse.size(); ++i) ASSERT_EQ(diskUse[i], 1) << "disk byte " << i;
    for (size_t i = 0; i < memUse.size(); ++i) ASSERT_LE(memUse[i], 1) << "memory byte " << i;
  }
}

TEST(DiskLayoutConvert, EveryLayoutRoundTripsByteForByte) {
  for (const NamedLayout& n : kLayouts) {
    SCOPED_TRACE(n.name);
    const DiskLayout& l = *n.layout;
    Bytes disk = Pattern(l.diskSize, 0x31);
    ZeroSlots(disk, l);
    Bytes memory(l.memorySize, 0xab);  // stale content must not survive
    DiskLayout_ToMemory(memory.data(), disk.data(), &l);
    // Prefilled so that a byte DiskLayout_ToDisk fails to write shows up as stale content in the
    // comparison.
    Bytes back(l.diskSize, 0xcd);
    DiskLayout_ToDisk(back.data(), memory.data(), &l);
    EXPECT_EQ(back, disk);
  }
}

TEST(DiskLayoutConvert, MemoryPointersAndUncoveredBytesAreZero) {
  for (const NamedLayout& n : kLayouts) {
    SCOPED_TRACE(n.name);
    const DiskLayout& l = *n.layout;
    const Bytes disk(l.diskSize, 0xff);  // every slot reads -1, every span byte 0xff
    Bytes memory(l.memorySize, 0x5a);
    DiskLayout_ToMemory(memory.data(), disk.data(), &l);
    // Marks what the spans should have filled. Everything else, pointer fields included, has to be
    // 0 although the slots held -1: conversion does not resolve links, that is left to
    // DiskLayout_ResolveOffset.
    std::vector<bool> spanned(l.memorySize);
    for (int i = 0; i < l.spanCount; ++i)
      for (int k = 0; k < l.spans[i].length; ++k) spanned[l.spans[i].memoryOffset + k] = true;
    for (size_t i = 0; i < memory.size(); ++i) ASSERT_EQ(memory[i], spanned[i] ? 0xff : 0x00) << "byte " << i;
  }
}

TEST(DiskLayoutConvert, PointerSlotsAreWrittenAsZeroNotAddressBits) {
  for (const NamedLayout& n : kLayouts) {
    SCOPED_TRACE(n.name);
    const DiskLayout& l = *n.layout;
    Bytes memory = Pattern(l.memorySize, 0x11);
    for (int i = 0; i < l.pointerCount; ++i) {
      // Stays inside the buffer, since the pointer fields alone occupy 8 bytes apiece, and differs
      // from slot to slot.
      void* address = memory.data() + 8 * i + 1;  // a live, non-null address
      std::memcpy(memory.data() + l.pointers[i].memoryOffset, &address, sizeof address);
    }
    // With 0xee underneath, a slot reads 0 only if the conversion wrote it.
    Bytes disk(l.diskSize, 0xee);
    DiskLayout_ToDisk(disk.data(), memory.data(), &l);
    for (int i = 0; i < l.pointerCount; ++i)
      EXPECT_EQ(DiskLayout_ReadSlot(disk.data(), l.pointers[i].diskOffset), 0u) << "slot " << i;
  }
}

// Named fields land where the stored formats put them.
TEST(DiskLayoutConvert, StoredFieldsReachTheirRecordFields) {
  // Holds one stored offset and a getter that reads the same 32 bits back through the record's
  // named fields, so the table is tested against the real struct.
  struct Case {
    const char* what;
    const DiskLayout* layout;
    uint16_t diskOffset;
    std::function<uint32_t(const uint8_t*)> read;
  };
  // Returns its argument unchanged; the getter becomes a std::function when the Case is built.
  auto as = [](auto getter) { return getter; };
  // Offsets are written out as numbers, because taking them from the tables would compare the
  // tables with themselves. Where four bytes hold several narrow fields, the getter joins them in
  // stored order, lowest address in the lowest bits.
  const Case cases[] = {
      {"node position", &gsSceneNodeDiskLayout, 16,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const SceneNode*>(m)->position[0]); })},
      {"node cell+pool", &gsSceneNodeDiskLayout, 36,
       as([](const uint8_t* m) {
         // Offset 36 is given 0x800245a3, so cell must read 0x45a3 and poolIndex, two bytes on,
         // 0x8002. The uint16_t casts drop any sign extension before the halves are joined.
         auto* n = reinterpret_cast<const SceneNode*>(m);
         return uint32_t(uint16_t(n->cell)) | uint32_t(uint16_t(n->poolIndex)) << 16;
       })},
      {"node id", &gsSceneNodeDiskLayout, 48,
       as([](const uint8_t* m) {
         // The test value is 0x800305a3, so id must be 0xa3, flags 0x05 and the two reserved bytes
         // 0x03 and 0x80.
         auto* n = reinterpret_cast<const SceneNode*>(m);
         return uint32_t(n->id) | uint32_t(n->flags) << 8 | uint32_t(n->reserved50[0]) << 16 |
                uint32_t(n->reserved50[1]) << 24;
       })},
      {"node base matrix", &gsSceneNodeDiskLayout, 88,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const SceneNode*>(m)->baseMatrix[0]); })},
      {"node world float", &gsSceneNodeDiskLayout, 280 + 60, as([](const uint8_t* m) {
         // Copies the bits instead of converting the number: the test value 0x801545a3 is a tiny
         // negative float that a cast to an integer would turn into 0. Element 15 lies 15 * 4 = 60
         // bytes into the matrix at 280.
         uint32_t v;
         std::memcpy(&v, &reinterpret_cast<const SceneNode*>(m)->floatWorldMatrix[15], 4);
         return v;
       })},
      {"node owned", &gsSceneNodeDiskLayout, 344,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const SceneNode*>(m)->owned); })},
      {"node sort distance", &gsSceneNodeDiskLayout, 364,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const SceneNode*>(m)->sortDistance); })},
      {"node type", &gsSceneNodeDiskLayout, 376,
       as([](const uint8_t* m) { return reinterpret_cast<const SceneNode*>(m)->type; })},
      {"node colour", &gsSceneNodeDiskLayout, 392,
       as([](const uint8_t* m) { return reinterpret_cast<const SceneNode*>(m)->colour; })},
      {"mesh vertex count", &gsMeshDiskLayout, 16,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const Mesh*>(m)->vertexCount); })},
      {"mesh reserved", &gsMeshDiskLayout, 28,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const Mesh*>(m)->reserved36); })},
      {"mesh flags", &gsMeshDiskLayout, 48,
       as([](const uint8_t* m) { return reinterpret_cast<const Mesh*>(m)->flags; })},
      {"mesh batch count", &gsMeshDiskLayout, 256,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const Mesh*>(m)->batchCount); })},
      {"mesh lod bytes", &gsMeshDiskLayout, 272,
       as([](const uint8_t* m) {
         // The value 0x801105a3 splits into volumeCount 0xa3, reserved505 0x05, detailLevel 0x11
         // and detailLevelCount 0x80.
         auto* x = reinterpret_cast<const Mesh*>(m);
         return uint32_t(x->volumeCount) | uint32_t(x->reserved505) << 8 | uint32_t(x->detailLevel) << 16 |
                uint32_t(x->detailLevelCount) << 24;
       })},
      {"mesh camera distance", &gsMeshDiskLayout, 276,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const Mesh*>(m)->cameraDistance); })},
      {"object placement", &gsStageObjectDiskLayout, 32,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const StageObject*>(m)->placement[0]); })},
      {"cell centre z", &gsStageCellDiskLayout, 8,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const StageCell*>(m)->centreZ); })},
      {"cell object count", &gsStageCellDiskLayout, 24,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const StageCell*>(m)->objectCount); })},
      {"cell collision count", &gsStageCellDiskLayout, 36,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const StageCell*>(m)->collisionNodeCount); })},
      {"cell bounds", &gsStageCellDiskLayout, 92,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const StageCell*>(m)->bounds[0][0]); })},
      {"volume width", &gsMaterialDiskLayout, 68,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const MeshVolume*>(m)->width); })},
      {"car wobble", &gsCarStateDiskLayout, 1816,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const CarState*>(m)->wheelWobble[3][1]); })},
      {"car radius", &gsCarStateDiskLayout, 1880,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const CarState*>(m)->boundingRadius); })},
      {"car engine speed", &gsCarStateDiskLayout, 1956,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const CarState*>(m)->engineSpeed); })},
      {"car step rate", &gsCarStateDiskLayout, 2712, as([](const uint8_t* m) {
         // Compared bit for bit as well, without a numeric conversion.
         uint32_t v;
         std::memcpy(&v, &reinterpret_cast<const CarState*>(m)->stepRate, 4);
         return v;
       })},
      {"car slot bytes", &gsCarStateDiskLayout, 2842,
       as([](const uint8_t* m) {
         // Offset 2842 is not a multiple of 4, which works because the value is stored byte by
         // byte. It is 0x80b1a5a3, so slot gets 0xa3; if slot is signed, leaving out the uint8_t
         // cast would extend its sign over the other three fields.
         auto* c = reinterpret_cast<const CarState*>(m);
         return uint32_t(uint8_t(c->slot)) | uint32_t(c->carClass) << 8 | uint32_t(c->handlingFlags) << 16 |
                uint32_t(c->limiterPhase) << 24;
       })},
      {"car last field", &gsCarStateDiskLayout, 3104,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const CarState*>(m)->stateOverridden); })},
      {"damage centre", &gsCarDamageDiskLayout, 180,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const CarDamage*>(m)->partCentre[0][0]); })},
      {"damage part count", &gsCarDamageDiskLayout, 1116,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const CarDamage*>(m)->partCount); })},
      {"damage flicker", &gsCarDamageDiskLayout, 1228,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const CarDamage*>(m)->lightFlickerState); })},
      {"replay kind", &gsReplayHeaderDiskLayout, 28,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const ReplayFileHeader*>(m)->kind); })},
      {"replay car bytes", &gsReplayHeaderDiskLayout, 32,
       as([](const uint8_t* m) {
         auto* r = reinterpret_cast<const ReplayFileHeader*>(m);
         return uint32_t(r->car) | uint32_t(r->tickInFrame) << 8 | uint32_t(r->reserved34[0]) << 16 |
                uint32_t(r->reserved34[1]) << 24;
       })},
      {"replay from pose", &gsReplayHeaderDiskLayout, 68,
       as([](const uint8_t* m) { return uint32_t(reinterpret_cast<const ReplayFileHeader*>(m)->fromPose[0]); })},
      {"replay entries", &gsReplayHeaderDiskLayout, 252,
       as([](const uint8_t* m) {
         auto* r = reinterpret_cast<const ReplayFileHeader*>(m);
         return uint32_t(uint16_t(r->entries)) | uint32_t(uint16_t(r->framesPerEntry)) << 16;
       })},
      {"replay play entry", &gsReplayHeaderDiskLayout, 264,
       as([](const uint8_t* m) {
         auto* r = reinterpret_cast<const ReplayFileHeader*>(m);
         return uint32_t(uint16_t(r->playEntry)) | uint32_t(uint16_t(r->playFrame)) << 16;
       })},
      {"replay mode", &gsReplayHeaderDiskLayout, 268,
       as([](const uint8_t* m) {
         // Covers offsets 268 to 271, the last four bytes of the 272-byte header.
         auto* r = reinterpret_cast<const ReplayFileHeader*>(m);
         return uint32_t(r->recordedMode) | uint32_t(r->reserved269[0]) << 8 | uint32_t(r->reserved269[1]) << 16 |
                uint32_t(r->reserved269[2]) << 24;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes disk(c.layout->diskSize, 0);
    // Carries the offset inside the value, so a field filled from the wrong place does not match:
    // offset 16 gives 0x800105a3. A 16-bit offset shifted by 12 ends below the top bit, so the
    // parts do not collide.
    const uint32_t value = 0x80000000u | (uint32_t(c.diskOffset) << 12) | 0x5a3;
    PutU32At(disk, c.diskOffset, value);
    Bytes memory(c.layout->memorySize);
    DiskLayout_ToMemory(memory.data(), disk.data(), c.layout);
    EXPECT_EQ(c.read(memory.data()), value);
  }
}

TEST(DiskLayoutConvert, CheckedFormRejectsShortRecordsAndKeepsTheTarget) {
  for (const NamedLayout& n : kLayouts) {
    SCOPED_TRACE(n.name);
    const DiskLayout& l = *n.layout;
    const Bytes disk = Pattern(l.diskSize, 3);
    Bytes memory(l.memorySize, 0x77);
    // First the stored side is one byte short, then the memory side. Both must be refused before
    // anything is written, which the untouched 0x77 fill shows.
    EXPECT_FALSE(DiskLayout_ToMemoryChecked(memory.data(), memory.size(), disk.data(), l.diskSize - 1, &l));
    EXPECT_NE(std::string(SDL_GetError()).find("shorter"), std::string::npos);
    EXPECT_FALSE(DiskLayout_ToMemoryChecked(memory.data(), memory.size() - 1, disk.data(), l.diskSize, &l));
    EXPECT_EQ(memory, Bytes(l.memorySize, 0x77));
    EXPECT_TRUE(DiskLayout_ToMemoryChecked(memory.data(), memory.size(), disk.data(), l.diskSize, &l));
    EXPECT_NE(memory, Bytes(l.memorySize, 0x77));
  }
  SceneNode node;
  // A null source is refused even though the stated size is right.
  EXPECT_FALSE(DiskLayout_ToMemoryChecked(&node, sizeof node, nullptr, 396, &gsSceneNodeDiskLayout));
}

TEST(DiskLayoutResolve, WholeRecordsResolveAndOthersAreReportedAsNull) {
  SceneNode nodes[3] = {};
  // The record that holds the link. Its address and the field offset passed below appear in the
  // log message.
  const SceneNode* record = &nodes[1];
  struct Case {
    uint32_t stored;
    const SceneNode* expected;
    bool reported;
  };
  // Stored offsets count in disk records of 396 bytes, while results step in memory records: 396 *
  // 2 gives &nodes[2]. 400 lies inside the array but not at a record's start, 396 * 3 is one past
  // the last record, and 0xffffffff means no link, which gives null without a report.
  const Case cases[] = {
      {0xffffffffu, nullptr, false}, {0, &nodes[0], false},     {396 * 2, &nodes[2], false},
      {400, nullptr, true},          {396 * 3, nullptr, true}, {0x7fffffffu, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    testing::internal::CaptureStderr();
    void* p = DiskLayout_ResolveOffset(record, 4, c.stored, nodes, 3, &gsSceneNodeDiskLayout);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, c.expected);
    if (c.reported) {
      char expected[160];
      std::snprintf(expected, sizeof expected, "disk: record %p field 0x4 holds offset 0x%x outside its array",
                    static_cast<const void*>(record), c.stored);
      EXPECT_NE(log.find(expected), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
  // No target array at all: every offset is outside it.
  testing::internal::CaptureStderr();
  // Offset 0 normally means the first record, not a missing link, so with no records to point at
  // it is reported.
  EXPECT_EQ(DiskLayout_ResolveOffset(record, 12, 0, nullptr, 0, &gsMeshDiskLayout), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("field 0xc holds offset 0x0"), std::string::npos);
}

// A container-style load: three stored nodes converted into one block registered
// against the image; freeing the image frees the block.
TEST(DiskLayoutResolve, LinkedNodesOfAnImageConvertAndGoWithIt) {
  constexpr uint32_t kNone = 0xffffffffu;
  // Comes from Util_Alloc so that the Util_Free at the end also releases what was registered
  // against it.
  auto* image = static_cast<uint8_t*>(Util_Alloc(3 * 396));
  ASSERT_NE(image, nullptr);
  // Node 0 is the parent of 1 and 2; node 2's sibling link is broken (not a whole record).
  const uint32_t links[3][5] = {
      {kNone, 396, kNone, kNone, kNone},
      {792, kNone, 0, kNone, kNone},
      {794, kNone, 0, kNone, kNone},
  };
  const uint16_t slotOffsets[5] = {0, 4, 8, 12, 368};
  for (int i = 0; i < 3; ++i) {
    Bytes rec = Pattern(396, uint8_t(i));
    for (int k = 0; k < 5; ++k) PutU32At(rec, slotOffsets[k], links[i][k]);
    std::memcpy(image + 396 * i, rec.data(), rec.size());
  }

  // The checks compare against this count, since other blocks may already be registered in the
  // process.
  const int before = DiskLayout_GetRegisteredCount();
  auto* nodes = static_cast<SceneNode*>(Util_Alloc(3 * sizeof(SceneNode)));
  ASSERT_NE(nodes, nullptr);
  // From here the node block goes with the image, so the test must not free it itself.
  DiskLayout_RegisterBlock(image, nodes);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    const uint8_t* disk = image + 396 * i;
    SceneNode& n = nodes[i];
    DiskLayout_ToMemory(&n, disk, &gsSceneNodeDiskLayout);
    // Must run after DiskLayout_ToMemory, which zeroes the pointer fields. Results are addresses
    // in the nodes array, so node 0 can link to node 1 before that one is converted.
    auto link = [&](uint16_t off) {
      return static_cast<SceneNode*>(DiskLayout_ResolveOffset(&n, off, DiskLayout_ReadSlot(disk, off), nodes, 3,
                                                              &gsSceneNodeDiskLayout));
    };
    n.nextSibling = link(0);
    n.firstChild = link(4);
    n.parent = link(8);
    n.cellNext = link(368);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(nodes[0].firstChild, &nodes[1]);
  EXPECT_EQ(nodes[1].nextSibling, &nodes[2]);
  EXPECT_EQ(nodes[1].parent, &nodes[0]);
  EXPECT_EQ(nodes[2].nextSibling, nullptr);
  // 0x31a is 794. The broken link becomes null and is reported, while the node's plain fields are
  // still converted, as the next check shows.
  EXPECT_NE(log.find("field 0x0 holds offset 0x31a outside its array"), std::string::npos) << log;
  EXPECT_EQ(nodes[2].position[0], int32_t(DiskLayout_ReadSlot(image + 2 * 396, 16)));

  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before + 1);
  Util_Free(image);  // the sanitizer build reports the node block if it leaked
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before);
}

TEST(DiskBlockRegistry, FreeingAFileBlockFreesWhatWasDerivedInsideIt) {
  const int before = DiskLayout_GetRegisteredCount();
  auto* file = static_cast<uint8_t*>(Util_Alloc(1000));
  auto* other = static_cast<uint8_t*>(Util_Alloc(100));
  void* a = Util_Alloc(16);
  void* b = Util_Alloc(16);
  void* c = Util_Alloc(16);
  // Registering passes on the duty to free: the test releases file and other, but not a, b or c.
  DiskLayout_RegisterBlock(file, a);
  DiskLayout_RegisterBlock(file + 999, b);  // last byte still belongs to the block
  DiskLayout_RegisterBlock(other, c);
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before + 3);

  void* stranger = Util_Alloc(32);  // never registered: changes nothing
  Util_Free(stranger);
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before + 3);

  Util_Free(file);
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before + 1);  // c, against the other block, survives
  Util_Free(other);
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before);
  DiskLayout_ReleaseBlocksIn(nullptr);
}

TEST(DiskBlockRegistry, DerivedChainsAndEarlyFreesNeverLeakOrFreeTwice) {
  const int before = DiskLayout_GetRegisteredCount();
  // file -> first -> second: records derived from records go with the file.
  auto* file = static_cast<uint8_t*>(Util_Alloc(64));
  auto* first = static_cast<uint8_t*>(Util_Alloc(64));
  void* second = Util_Alloc(64);
  DiskLayout_RegisterBlock(file + 8, first);
  DiskLayout_RegisterBlock(first + 8, second);
  // Releasing first must in turn release second, which is registered inside first and not inside
  // file; otherwise its pair would stay in the count.
  Util_Free(file);
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before);

  // A converted block freed by its owner first, and one registered twice.
  file = static_cast<uint8_t*>(Util_Alloc(64));
  void* early = Util_Alloc(8);
  void* twice = Util_Alloc(8);
  DiskLayout_RegisterBlock(file, early);
  DiskLayout_RegisterBlock(file + 1, twice);
  // Adds another pair for the same block. The count is of pairs, not blocks, so early and twice
  // together make three.
  DiskLayout_RegisterBlock(file + 2, twice);
  // Freeing a converted block drops its own pair, 3 to 2, so the later free of file does not reach
  // it again.
  Util_Free(early);
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before + 2);
  Util_Free(file);  // the address sanitizer would stop on a second free
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before);
}

TEST(DiskBlockRegistry, RegisteredAddressesFollowAReallocatedBlock) {
  const int before = DiskLayout_GetRegisteredCount();
  auto* file = static_cast<uint8_t*>(Util_Alloc(64));
  void* kept = Util_Alloc(8);
  void* cut = Util_Alloc(8);
  auto* converted = static_cast<uint8_t*>(Util_Alloc(8));
  // The offsets are chosen for the shrink to 16 bytes further down: 4 and 5 stay inside the block,
  // 40 does not.
  DiskLayout_RegisterBlock(file + 4, kept);
  DiskLayout_RegisterBlock(file + 40, cut);
  DiskLayout_RegisterBlock(file + 5, converted);

  // Growing moves the block (the sanitizer's realloc always moves): pairs follow it.
  file = static_cast<uint8_t*>(Util_Realloc(file, 1 << 16));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before + 3);
  // A moved converted block keeps its pair.
  converted = static_cast<uint8_t*>(Util_Realloc(converted, 4096));
  ASSERT_NE(converted, nullptr);
  // Shrinking below an address releases what was registered there.
  file = static_cast<uint8_t*>(Util_Realloc(file, 16));
  ASSERT_NE(file, nullptr);
  // The shrink released cut, so the test does not free it. The pairs of kept and converted remain,
  // and both blocks go with the last free of file.
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before + 2);
  Util_Free(file);
  EXPECT_EQ(DiskLayout_GetRegisteredCount(), before);
}

}  // namespace
