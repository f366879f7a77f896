// The stage's wall-strip file: the check and the decoded records, the loader's handling
// of a tail shorter than a record and of records of unknown type, and the stage tool's
// printed contract.
#include <gtest/gtest.h>

#include <string>

#include "car/car.h"
#include "fixtures/fixtures.h"
#include "fixtures/wall_files.h"
#include "render/render.h"
#include "support/support.h"

namespace {

// A strip made with the fixture's helper and one of raw values, with a cell above
// INT32_MAX and a post code at one end.
std::vector<fixtures::FinRecord> TwoRecords() {
  fixtures::FinRecord raw;
  raw.endA[0] = 1, raw.endA[1] = 2, raw.endA[2] = 3;
  raw.endB[0] = 4, raw.endB[1] = 5, raw.endB[2] = 6;
  raw.normal[0] = 7, raw.normal[1] = 8, raw.normal[2] = 9;
  raw.spare = -1;
  raw.cell = 4000000000u;
  raw.type = 24;
  raw.flags = 1;
  raw.codeA = 7;
  return {fixtures::FinStrip(0, 0, 10, 0, 17), raw};
}

TEST(TrackNodes, ParseDecodeAndLoad) {
  fixtures::Bytes image = fixtures::BuildFin(TwoRecords());
  image.resize(100);  // two records and a 4-byte tail
  TrackNodeShape shape{};
  char reason[128] = "";
  ASSERT_TRUE(TrackNodes_Parse(image.data(), image.size(), &shape, reason, sizeof reason)) << reason;
  EXPECT_EQ(shape.count, 2);
  EXPECT_EQ(shape.trailingBytes, 4u);
  ASSERT_EQ(Stage_SetTrackNodes(image.data(), image.size(), "two.dat"), 1);
  ASSERT_EQ(gnTrackNodeCount, 2);
  const TrackNode& a = gpTrackNodes[0];
  EXPECT_EQ(a.endA.y, -65536);
  EXPECT_EQ(a.endB.x, 655360);
  EXPECT_EQ(a.endB.y, 196608);
  EXPECT_EQ(a.normal.z, -65536);  // +x turned to -z
  EXPECT_EQ(a.type, 17);
  EXPECT_EQ(a.endCodeA, 255);
  const TrackNode& b = gpTrackNodes[1];
  EXPECT_EQ(b.normal.y, 8);
  EXPECT_EQ(b.reserved36, -1);
  EXPECT_EQ(static_cast<uint32_t>(b.cell), 4000000000u);
  EXPECT_EQ(b.flags, 1);
  EXPECT_EQ(b.endCodeA, 7);
  EXPECT_EQ(b.endCodeB, 255);
  EXPECT_EQ(b.next, nullptr);

  // A record of a type without a response row is left out; the others stay walls.
  std::vector<fixtures::FinRecord> bad = TwoRecords();
  bad[0].type = 26;
  bad.push_back(fixtures::FinStrip(0, 0, 1, 0, 255));
  const fixtures::Bytes mixed = fixtures::BuildFin(bad);
  ASSERT_TRUE(TrackNodes_Parse(mixed.data(), mixed.size(), &shape, reason, sizeof reason)) << reason;
  EXPECT_EQ(shape.count, 3);
  EXPECT_EQ(shape.unknownTypes, 2);
  EXPECT_EQ(Stage_SetTrackNodes(mixed.data(), mixed.size(), "mixed.dat"), 1);
  ASSERT_EQ(gnTrackNodeCount, 1);
  EXPECT_EQ(gpTrackNodes[0].type, 24);
  EXPECT_EQ(static_cast<uint32_t>(gpTrackNodes[0].cell), 4000000000u);
  // No entry, or one shorter than a record: no nodes.
  EXPECT_EQ(Stage_SetTrackNodes(nullptr, 0, "none"), 0);
  EXPECT_EQ(Stage_SetTrackNodes(image.data(), 47, "short"), 1);
  EXPECT_EQ(gnTrackNodeCount, 0);
  EXPECT_EQ(Stage_FreeTrackNodes(), 1);
}

TEST(TrackNodes, StageToolPrintsRecordsAndRefusesDamagedFiles) {
  testsupport::TempDir dir;
  const std::string file = (dir.path() / "twofin.dat").string();
  fixtures::WriteFile(file, fixtures::BuildFin(TwoRecords()));
  const std::string tool = testsupport::BinPath("skarvold-stage");
  testsupport::RunResult r = testsupport::RunProgram(tool, {"fin", file});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out,
            "count 2\n"
            "segment[0] 0 0 655360 0 17 0\n"
            "node[0] -65536 196608 0 0 -65536 0 255 255\n"
            "segment[1] 1 3 4 6 24 1\n"
            "node[1] 2 5 7 8 9 4000000000 7 255\n");

  // As the race reads them: whole records only, and those of unknown type left out,
  // each with a note naming the file.
  fixtures::Bytes cut = fixtures::BuildFin(TwoRecords());
  cut.resize(cut.size() - 5);
  fixtures::Bytes tiny = cut;
  tiny.resize(47);
  std::vector<fixtures::FinRecord> typed = TwoRecords();
  typed[0].type = 40;
  const struct {
    const char* name;
    fixtures::Bytes bytes;
    const char* count;
    const char* note;
    const char* segments;  // every segment line printed
  } odd[] = {
      {"cutfin.dat", cut, "count 1\n", "43 bytes after the last whole record ignored", "segment[0] 0 0 655360 0 17 0\n"},
      {"tinyfin.dat", tiny, "count 0\n", "47 bytes after the last whole record ignored", ""},
      {"typefin.dat", fixtures::BuildFin(typed), "count 1\n", "record 0 has node type 40", "segment[1] 1 3 4 6 24 1\n"},
  };
  for (const auto& d : odd) {
    SCOPED_TRACE(d.name);
    const std::string path = (dir.path() / d.name).string();
    fixtures::WriteFile(path, d.bytes);
    r = testsupport::RunProgram(tool, {"fin", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find(d.count), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string(d.name) + ": " + d.note), std::string::npos) << r.out;
    std::string segments;
    for (size_t at = r.out.find("segment["); at != std::string::npos; at = r.out.find("segment[", at + 1))
      segments += r.out.substr(at, r.out.find('\n', at) - at + 1);
    EXPECT_EQ(segments, d.segments);
  }
  EXPECT_EQ(testsupport::RunProgram(tool, {"fin", (dir.path() / "none.dat").string()}).exitCode, 1);
  EXPECT_EQ(testsupport::RunProgram(tool, {"hpc", file}).exitCode, 2);
  EXPECT_EQ(testsupport::RunProgram(tool, {"fin"}).exitCode, 2);
}

}  // namespace
