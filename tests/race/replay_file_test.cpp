// Recorded-run files: sizes, refusals, the byte-for-byte round trip, the control frame
// bits, and the dump and round trip of skarvold-replay.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "fixtures/replay_files.h"
#include "host/util.h"
#include "race/replay.h"
#include "support/support.h"

namespace {

using fixtures::Bytes;
using fixtures::BuildReplay;
using fixtures::ReplayFile;

struct Loaded {
  explicit Loaded(const Bytes& b) : buffer(Replay_FromImage(b.data(), b.size())) {}
  ~Loaded() { Util_Free(buffer); }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ReplayFileHeader* buffer;
};

ReplayFile TwoEntries(int kind) {
  ReplayFile f;
  f.kind = kind;
  f.entries = 2;
  f.framesPerEntry = 3;
  f.entriesRecorded = 2;
  f.entryList.resize(2);
  f.entryList[0].frames = 3;
  f.entryList[1].frames = 1;
  return f;
}

TEST(ReplayFile, SizesFollowKindEntriesAndFrames) {
  struct Row {
    int kind;
    int16_t entries, frames;
    size_t bytes;  // 272 + E x (snapshot + 2 + N x frame), worked by hand
  };
  const Row rows[] = {{0, 1, 7500, 272 + 4428 + 2 + 30000},
                      {2, 1, 7500, 272 + 92 + 2 + 120000},
                      {1, 3, 5, 272 + 3 * (92 + 2 + 20)}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    ReplayFile f;
    f.kind = r.kind;
    f.entries = r.entries;
    f.framesPerEntry = r.frames;
    const Bytes image = BuildReplay(f);
    ASSERT_EQ(image.size(), r.bytes);
    Loaded loaded(image);
    ASSERT_NE(loaded.buffer, nullptr) << SDL_GetError();
    EXPECT_EQ(Replay_BodySize(r.kind, r.entries, r.frames) + 272, r.bytes);
    // The body pointers of the kind only.
    EXPECT_EQ(loaded.buffer->fullSnapshots != nullptr, r.kind == 0);
    EXPECT_EQ(loaded.buffer->startSnapshots != nullptr, r.kind != 0);
    EXPECT_EQ(loaded.buffer->positionFrames != nullptr, r.kind == 2);
    EXPECT_EQ(loaded.buffer->controlFrames != nullptr, r.kind != 2);
  }
}

TEST(ReplayFile, RefusesSizesCountsAndKindsThatDisagree) {
  const Bytes good = BuildReplay(TwoEntries(0));
  auto with = [](auto change) {
    ReplayFile f = TwoEntries(0);
    change(f);
    return BuildReplay(f);
  };
  Bytes longer = good;
  longer.push_back(0);
  struct Row {
    const char* name;
    Bytes image;
    const char* reason;
  };
  const Row rows[] = {
      {"header short", Bytes(good.begin(), good.begin() + 271), "header"},
      {"one byte short", Bytes(good.begin(), good.end() - 1), "describes"},
      {"one byte long", longer, "describes"},
      {"kind 3", with([](ReplayFile& f) { f.kind = 3; }), "kind"},
      {"kind -1", with([](ReplayFile& f) { f.kind = -1; }), "kind"},
      {"no entries", with([](ReplayFile& f) { f.entries = 0; }), "counts"},
      {"no frames", with([](ReplayFile& f) { f.framesPerEntry = -1; }), "counts"},
      {"recorded above entries", with([](ReplayFile& f) { f.entriesRecorded = 3; }), "counts"},
      {"recorded negative", with([](ReplayFile& f) { f.entriesRecorded = -1; }), "counts"},
      {"count above frames", with([](ReplayFile& f) { f.entryList[1].frames = 4; }), "entry 1"},
      {"count negative", with([](ReplayFile& f) { f.entryList[0].frames = -1; }), "entry 0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Loaded loaded(r.image);
    EXPECT_EQ(loaded.buffer, nullptr);
    EXPECT_NE(std::string(SDL_GetError()).find(r.reason), std::string::npos) << SDL_GetError();
  }
  EXPECT_EQ(Replay_FromImage(nullptr, 400), nullptr);
  // Counts of entries not recorded are not looked at.
  ReplayFile f = TwoEntries(0);
  f.entriesRecorded = 1;
  f.entryList[1].frames = -5;
  Loaded unchecked(BuildReplay(f));
  EXPECT_NE(unchecked.buffer, nullptr);
}

TEST(ReplayFile, WritesBackTheSameBytesWithPointerSlotsZeroed) {
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    ReplayFile f = TwoEntries(kind);
    f.pointerSlotFill = 0xDEADBEEF;
    f.assistFlag = 1;
    f.car = 3;
    f.phase = 2;
    f.playFrame = -3;
    f.recordedMode = 9;
    for (int i = 0; i < 16; ++i) f.fromPose[i] = 1000 * i - 7;
    f.velocityStep[2] = -65536;
    f.entryList[0].marks = {{0, 0, 7}, {2, 5, 8}};
    f.entryList[0].engineSpeed = 123456;
    f.entryList[0].snapshotFill = Bytes(4340, 0x5A);
    f.entryList[1].frameBytes = {Bytes(16, 0x11), Bytes(16, 0xEE)};
    const Bytes in = BuildReplay(f);
    Loaded loaded(in);
    ASSERT_NE(loaded.buffer, nullptr) << SDL_GetError();
    EXPECT_EQ(loaded.buffer->playFrame, -3);
    EXPECT_EQ(loaded.buffer->fromPose[15], 14993);
    std::vector<uint8_t> out;
    ASSERT_EQ(Replay_ToImage(loaded.buffer, &out), 1);
    Bytes expected = in;
    std::memset(expected.data() + 36, 0, 32);
    std::memset(expected.data() + 260, 0, 4);
    EXPECT_EQ(out, expected);
  }
  std::vector<uint8_t> out;
  EXPECT_EQ(Replay_ToImage(nullptr, &out), 0);
}

TEST(ReplayFile, ControlFrameBitsMatchTheStoredLayout) {
  struct Row {
    ReplayControls c;
    uint8_t bytes[4];
  };
  // Fields in declaration order: throttle, brake, steer, left, gear, handbrake, extra,
  // analogue throttle, brake and steering, run.
  const Row rows[] = {
      {{63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0xFC, 0x01, 0x01, 0x00}},
      {{0, 63, 63, 1, -1, 1, 1, 0, 0, 1, 63}, {0x00, 0xFC, 0xFF, 0xFF}},
      {{5, 2, 10, 0, 1, 0, 0, 1, 1, 0, 12}, {0x17, 0x0A, 0x0C, 0x0A}},
  };
  for (const Row& r : rows) {
    uint8_t packed[4];
    Replay_PackControls(r.c, packed);
    EXPECT_EQ(std::memcmp(packed, r.bytes, 4), 0) << r.c.run;
    const ReplayControls back = Replay_UnpackControls(r.bytes);
    EXPECT_EQ(std::memcmp(&back, &r.c, sizeof back), 0) << r.c.run;
  }
  // The fixture writer's own bit layout agrees.
  const Bytes frame = fixtures::ReplayControlFrame(5, 2, 10, true, 1, true, 12);
  const ReplayControls c = Replay_UnpackControls(frame.data());
  EXPECT_EQ(c.throttle, 5);
  EXPECT_EQ(c.brake, 2);
  EXPECT_EQ(c.steer, 10);
  EXPECT_EQ(c.steerLeft, 1);
  EXPECT_EQ(c.gearRequest, 1);
  EXPECT_EQ(c.handbrake, 1);
  EXPECT_EQ(c.run, 12);
}

// ---- The tool ----
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}
size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST(ReplayTool, DumpsHeaderEntriesMarksAndFrames) {
  testsupport::TempDir dir;
  ReplayFile f;
  f.kind = 1;
  f.entries = 3;
  f.framesPerEntry = 64;
  f.entriesRecorded = 2;
  f.fromPose[5] = -2;
  f.velocityStep[1] = 77;
  f.entryList.resize(2);
  f.entryList[0].frames = 2;
  f.entryList[0].engineSpeed = 4 << 16;
  f.entryList[0].progress[0] = 17;
  f.entryList[0].progress[4] = 32768;
  f.entryList[0].pointCursor = 18;
  f.entryList[0].marks = {{0, 0, 7}, {1, 4, 8}};
  f.entryList[0].frameBytes = {fixtures::ReplayControlFrame(63, 0, 10, true, 0, false, 12)};
  f.entryList[1].frames = 64;
  const std::string path = (dir.path() / "run.rpl").string();
  fixtures::WriteFile(path, BuildReplay(f));
  const testsupport::RunResult r = testsupport::RunProgram(testsupport::BinPath("skarvold-replay"), {"dump", path});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::vector<std::string> lines = Lines(r.out);
  for (const char* line :
       {"header.assist_flag 0", "header.kind 1", "header.entries 3", "header.frames_per_entry 64",
        "header.entries_recorded 2", "header.from_pose[5] -2", "header.velocity_step[1] 77", "header.play_frame 0",
        "entry[0].frames 2", "entry[1].frames 64", "entry[2].frames 0", "entry[0].engine_speed 262144",
        "entry[0].progress.point_index 17", "entry[0].progress.segment_fraction 32768",
        "entry[0].progress.point_cursor 18", "entry[0].marks_used 2", "entry[0].mark[1].frame_index 1",
        "entry[0].mark[1].tick 4", "entry[0].mark[1].race_mode 8", "frame[0][0] fc010c4a", "frame[2][63] 00000000"})
    EXPECT_TRUE(Has(lines, line)) << line;
  EXPECT_EQ(CountPrefix(lines, "frame["), 3u * 64u);
  EXPECT_EQ(CountPrefix(lines, "header.from_pose["), 16u);
  EXPECT_EQ(CountPrefix(lines, "entry[1].mark["), 30u);
}

TEST(ReplayTool, FullSnapshotsUseTheCarAndDamageNamesWithoutPointerSlots) {
  testsupport::TempDir dir;
  ReplayFile f;
  f.entries = 1;
  f.framesPerEntry = 2;
  const std::string path = (dir.path() / "ghost.grp").string();
  fixtures::WriteFile(path, BuildReplay(f));
  const testsupport::RunResult r = testsupport::RunProgram(testsupport::BinPath("skarvold-replay"), {"dump", path});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::vector<std::string> lines = Lines(r.out);
  EXPECT_TRUE(Has(lines, "entry[0].state.engineSpeed 0"));
  EXPECT_TRUE(Has(lines, "entry[0].damage.partCentre[0][0] 0"));
  EXPECT_EQ(CountPrefix(lines, "entry[0].damage.partMesh"), 0u);
  EXPECT_EQ(CountPrefix(lines, "entry[0].engine_speed"), 0u);
}

TEST(ReplayTool, RoundTripsAndRefusesWithTheFileNamed) {
  testsupport::TempDir dir;
  ReplayFile f = TwoEntries(2);
  f.pointerSlotFill = 0x01020304;
  f.entryList[0].frameBytes = {Bytes(16, 0x33)};
  const Bytes in = BuildReplay(f);
  const std::string src = (dir.path() / "in.rpl").string(), dst = (dir.path() / "out.rpl").string();
  fixtures::WriteFile(src, in);
  const std::string tool = testsupport::BinPath("skarvold-replay");
  const testsupport::RunResult r = testsupport::RunProgram(tool, {"roundtrip", src, dst});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  Bytes expected = in;
  std::memset(expected.data() + 36, 0, 32);
  std::memset(expected.data() + 260, 0, 4);
  EXPECT_EQ(fixtures::ReadFile(dst), expected);

  const std::string bad = (dir.path() / "short.rpl").string();
  fixtures::WriteFile(bad, Bytes(in.begin(), in.end() - 1));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dump", bad}, std::vector<std::string>{"roundtrip", bad, dst}}) {
    const testsupport::RunResult refused = testsupport::RunProgram(tool, args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find(bad), std::string::npos) << refused.out;
  }
  // The refused round trip left the earlier output alone.
  EXPECT_EQ(fixtures::ReadFile(dst), expected);
}

}  // namespace

namespace {

TEST(ReplayFile, TheSampleFolderDemoRunsLoad) {
  testsupport::TempDir dir;
  fixtures::WriteSampleDemoRuns(dir.path());
  for (const char* name : {"FIN01H.rpl", "FIN01L.rpl"}) {
    SCOPED_TRACE(name);
    const Bytes image = fixtures::ReadFile(dir.path() / "Game" / "DemoRuns" / name);
    Loaded loaded(image);
    ASSERT_NE(loaded.buffer, nullptr) << SDL_GetError();
    EXPECT_EQ(loaded.buffer->kind, 1);
    EXPECT_EQ(loaded.buffer->entriesRecorded, 1);
    EXPECT_EQ(loaded.buffer->frameCounts[0], 5);
  }
}

}  // namespace
