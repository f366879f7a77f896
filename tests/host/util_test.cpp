/*
 * Checks the helpers behind the game's random numbers, number and path text, letter case,
 * formatting, memory blocks and environment variables. Most tests call a helper with fixed inputs
 * and compare exact results, so a changed digit, cut length or returned pointer shows up. Some
 * state outlives a call: the random seed, which its test saves and puts back, the one buffer
 * behind formatted text, and the process environment. On Linux the memory test also reads the
 * kernel's own account of a block's pages.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "host/env.h"
#include "host/host.h"

namespace {

TEST(UtilRandom, FollowsTheGameSequenceAndSharesOneSeed) {
  const uint32_t saved = Util_GetRandomSeed();
  Util_SetRandomSeed(1);
  // 41, 18467 and 6334 are also what rand() of Microsoft's C runtime gives after srand(1), so the
  // multiplier, increment and shift must all stay as they are.
  EXPECT_EQ(Util_Random(), 41);
  EXPECT_EQ(Util_Random(), 18467);
  EXPECT_EQ(Util_Random(), 6334);
  EXPECT_EQ(Util_GetRandomSeed(), gnRandomSeed);

  // The seed wraps modulo 2^32 and results never leave 0..32767.
  Util_SetRandomSeed(0xffffffffu);
  for (int i = 0; i < 1000; ++i) {
    const int32_t r = Util_Random();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
  // Compared exactly: the factor scales a result of 0..32767 to 0..1.
  EXPECT_EQ(gnRandomUnit, 1.0f / 32767.0f);
  Util_SetRandomSeed(saved);
}

// Only base 10 writes a minus sign; other bases show the 32-bit pattern, so -255 in base 16 is
// 2^32 - 255, or ffffff01. INT_MIN in base 2 is the longest text: 32 digits and the terminator
// need 33 bytes.
TEST(UtilIntToText, WritesDigitsInTheBase) {
  struct Case {
    int32_t value;
    uint32_t base;
    const char* text;
  };
  const Case cases[] = {
      {-255, 10, "-255"},
      {-255, 16, "ffffff01"},
      {255, 2, "11111111"},
      {0, 10, "0"},
      {0, 2, "0"},
      {INT_MIN, 10, "-2147483648"},
      {INT_MAX, 10, "2147483647"},
      {INT_MIN, 2, "10000000000000000000000000000000"},
      {-1, 36, "1z141z3"},
      {35, 36, "z"},
      {10, 16, "a"},
      // No base that would divide by zero or never end.
      {5, 0, ""},
      {5, 1, ""},
      {5, 37, ""},
  };
  for (const Case& c : cases) {
    char out[kUtilIntTextSize];
    // The filler exposes a missing terminator, also for the refused bases, which must still write
    // an empty string.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(Util_IntToText(c.value, out, c.base), out);
    EXPECT_STREQ(out, c.text) << c.value << " in base " << c.base;
  }
}

// In each case the four parts joined give the path back. A dot counts only after the last
// separator, and the last such dot wins: file.tar.gz gives file.tar and .gz. A colon marks a drive
// only as the second character, so ab:c is all name.
TEST(UtilSplitPath, SplitsDriveDirectoryNameAndExtension) {
  struct Case {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"C:\\a\\b\\c.tga", "C:", "\\a\\b\\", "c", ".tga"},
      {"dir.v2\\readme", "", "dir.v2\\", "readme", ""},
      {".hidden", "", "", "", ".hidden"},
      {"", "", "", "", ""},
      {"x", "", "", "x", ""},
      {"C:", "C:", "", "", ""},
      {"d:name.txt", "d:", "", "name", ".txt"},
      {"a/b\\c/file.tar.gz", "", "a/b\\c/", "file.tar", ".gz"},
      {"folder\\", "", "folder\\", "", ""},
      {"trailing.", "", "", "trailing", "."},
      {"ab:c", "", "", "ab:c", ""},
  };
  for (const Case& c : cases) {
    // Three bytes hold the letter, the colon and the terminator.
    char drive[3], dir[kUtilPathPartSize], name[kUtilPathPartSize], ext[kUtilPathPartSize];
    Util_SplitPath(c.path, drive, dir, name, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.directory) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.extension) << c.path;
  }
}

TEST(UtilSplitPath, SkipsNullOutputsAndCutsLongParts) {
  char name[kUtilPathPartSize];
  Util_SplitPath("C:\\dir\\file.ext", nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "file");

  const std::string longDir(300, 'd');
  const std::string longName(300, 'n');
  const std::string path = longDir + "\\" + longName + ".e";
  char dir[kUtilPathPartSize], ext[kUtilPathPartSize];
  Util_SplitPath(path.c_str(), nullptr, dir, name, ext);
  // The directory is 301 characters with its backslash; the cut keeps the first 255, so the
  // backslash is lost.
  EXPECT_EQ(std::string(dir), std::string(255, 'd'));
  EXPECT_EQ(std::string(name), std::string(255, 'n'));
  EXPECT_STREQ(ext, ".e");
}

TEST(UtilCase, ChangesOnlyAsciiLettersInPlace) {
  // The space after \xff ends the hex escape; without it the A would be read as another digit.
  char upper[] = "abc xyz 019 _-[] \xe9\xff ABC";
  EXPECT_EQ(Util_StrUpper(upper), upper);
  EXPECT_STREQ(upper, "ABC XYZ 019 _-[] \xe9\xff ABC");
  char lower[] = "ABC XYZ 019 @\xc9\x80 abc";
  EXPECT_EQ(Util_StrLower(lower), lower);
  EXPECT_STREQ(lower, "abc xyz 019 @\xc9\x80 abc");
}

TEST(UtilFormatStatic, FormatsIntoOneSharedBufferCutAt511) {
  char* first = Util_FormatStatic("%s %d", "stage", 7);
  EXPECT_STREQ(first, "stage 7");
  char* second = Util_FormatStatic("%05d", 42);
  // Both calls return the same address, so the text behind the first pointer is now 00042; callers
  // must copy what they want to keep.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "00042");

  const std::string longText(600, 'q');
  EXPECT_EQ(std::string(Util_FormatStatic("%s", longText.c_str())), std::string(511, 'q'));
}

TEST(UtilAlloc, GivesZeroedBlocks) {
  auto* a = static_cast<uint8_t*>(Util_Alloc(64));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(a[i], 0);
  // At least, not exactly: an allocator may round a size up.
  EXPECT_GE(Util_GetBlockSize(a), 64u);
  Util_Free(a);

  // Resizing null acts as a fresh, zeroed allocation.
  auto* b = static_cast<uint8_t*>(Util_Realloc(nullptr, 16));
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 0);
  b[0] = 9;
  b = static_cast<uint8_t*>(Util_Realloc(b, 4096));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 9);
  Util_Free(b);
  Util_Free(nullptr);
}

#if defined(__linux__)
// The kernel's flags for the mapping holding the address ("hg": huge pages asked for).
std::string MappingFlags(const void* address) {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool inside = false;
  const auto at = reinterpret_cast<uintptr_t>(address);
  while (std::getline(in, line)) {
    unsigned long long from = 0, to = 0;
    // Both hex numbers must parse, which keeps attribute lines from passing as a range; the end
    // address is exclusive.
    if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2) {  // a mapping's first line
      inside = at >= from && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}
#endif

// A block the size of an archive: zeroed, sized, movable like a small one; on Linux its
// pages are asked to come as huge pages, a small block's are not.
TEST(UtilAlloc, LargeBlocksBehaveLikeSmallOnesAndAskForHugePages) {
  const uint64_t size = uint64_t{64} << 20;
  auto* block = static_cast<uint8_t*>(Util_Alloc(size));
  ASSERT_NE(block, nullptr);
  EXPECT_GE(Util_GetBlockSize(block), size);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[size / 2], 0);
  EXPECT_EQ(block[size - 1], 0);
  block[size - 1] = 7;
#if defined(__linux__)
  // Looks at the middle because advice given for aligned pages can split a mapping and leave its
  // ends without the flag.
  EXPECT_NE(MappingFlags(block + (size / 2)).find(" hg"), std::string::npos) << MappingFlags(block + (size / 2));
  auto* small = static_cast<uint8_t*>(Util_Alloc(4096));
  EXPECT_EQ(MappingFlags(small).find(" hg"), std::string::npos) << MappingFlags(small);
  Util_Free(small);
#endif
  block = static_cast<uint8_t*>(Util_Realloc(block, size * 2));
  ASSERT_NE(block, nullptr);
  // The old last byte, at offset 67108863, must survive growth to 128 MiB.
  EXPECT_EQ(block[size - 1], 7);
  Util_Free(block);
}

// SDL keeps its own copy of the environment once it has made one (starting a process
// makes it); a later setting still reaches it.
TEST(HostEnv, SettingReachesSdlAfterItCopiedTheEnvironment) {
  // Must come first: it makes SDL take its copy, which the settings below then have to reach.
  ASSERT_NE(SDL_GetEnvironment(), nullptr);
  ASSERT_TRUE(Host_SetEnv("SKARVOLD_ENV_TEST", "one"));
  ASSERT_TRUE(Host_SetEnv("SKARVOLD_ENV_TEST", "two"));
  // SDL_getenv reads SDL's copy and std::getenv the C runtime's, so both must hold the second
  // value.
  EXPECT_STREQ(SDL_getenv("SKARVOLD_ENV_TEST"), "two");
  EXPECT_STREQ(std::getenv("SKARVOLD_ENV_TEST"), "two");
}

}  // namespace
