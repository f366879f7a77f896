// Whole-file loads against what a plain C program pays for the same bytes, timed in one
// run with the sides interleaved (the fastest of each side counts):
//  - a 256 MiB plain archive through the archive loader (its directory check included)
//    against its floor, one read() of the file into a block advised for huge pages as
//    the loader's blocks are, and against malloc + one read();
//  - a 64 MiB "CMPR" payload in gzip form through the whole-file loader against its
//    floor, libdeflate's own one-shot gzip inflate of the file's bytes (read whole) into
//    a block advised the same way, and against zlib's gzopen + malloc + gzread.
// The file stays in the page cache, so both sides pay for memory, not the disk. The
// payload's bytes compress about as game data does; the line says how well.
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdio>
#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif
#include <filesystem>
#include <string>

#include "bench_timing.h"
#include "fixtures/fixtures.h"
#include "host/host.h"

namespace {

constexpr int kRounds = 7;

// Bytes that compress about as well as game data (around 2:1), from a fixed generator.
fixtures::Bytes Content(size_t size, uint32_t seed) {
  fixtures::Bytes bytes(size);
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>((x >> 28) + ((i >> 6) & 0x30));
  }
  return bytes;
}

double MallocAndRead(const std::string& path) {
  return Bench_Seconds([&] {
#if defined(_WIN32)
    const int fd = open(path.c_str(), O_RDONLY | O_BINARY);
#else
    const int fd = open(path.c_str(), O_RDONLY);
#endif
    if (fd < 0) std::abort();
    const off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    off_t got = 0;
    while (got < size) {
      const ssize_t n = read(fd, block + got, static_cast<size_t>(size - got));
      if (n <= 0) std::abort();
      got += n;
    }
    close(fd);
    std::free(block);
  });
}

// A block as the loader makes one: 2 MiB aligned and advised for huge pages where there are.
char* AdvisedBlock(size_t size) {
  constexpr size_t kHuge = 2u << 20;
  const size_t rounded = (size + kHuge - 1) / kHuge * kHuge;
#if defined(_WIN32)
  auto* block = static_cast<char*>(_aligned_malloc(rounded, kHuge));
#else
  auto* block = static_cast<char*>(std::aligned_alloc(kHuge, rounded));
#endif
  if (!block) std::abort();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

void ReadInto(const std::string& path, char* block, size_t size) {
#if defined(_WIN32)
  const int fd = open(path.c_str(), O_RDONLY | O_BINARY);
#else
  const int fd = open(path.c_str(), O_RDONLY);
#endif
  if (fd < 0) std::abort();
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, block + got, size - got);
    if (n <= 0) std::abort();
    got += static_cast<size_t>(n);
  }
  close(fd);
}

void FreeAdvised(char* block) {
#if defined(_WIN32)
  _aligned_free(block);
#else
  std::free(block);
#endif
}

double AdvisedRead(const std::string& path, size_t size) {
  return Bench_Seconds([&] {
    char* block = AdvisedBlock(size);
    ReadInto(path, block, size);
    FreeAdvised(block);
  });
}

// libdeflate's one-shot inflate of the whole gzip file, read into a block of its own,
// into an advised block of the inflated size.
double LibdeflateOneShot(const std::string& path, size_t packed, size_t inflated) {
  return Bench_Seconds([&] {
    auto* in = static_cast<char*>(std::malloc(packed));
    if (!in) std::abort();
    ReadInto(path, in, packed);
    char* out = AdvisedBlock(inflated);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t got = 0;
    if (!d || libdeflate_gzip_decompress(d, in, packed, out, inflated, &got) != LIBDEFLATE_SUCCESS || got != inflated)
      std::abort();
    libdeflate_free_decompressor(d);
    FreeAdvised(out);
    std::free(in);
  });
}

double ZlibGzread(const std::string& path, size_t inflated) {
  return Bench_Seconds([&] {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) std::abort();
    gzbuffer(file, 1u << 17);
    auto* block = static_cast<char*>(std::malloc(inflated));
    if (gzread(file, block, static_cast<unsigned>(inflated)) != static_cast<int>(inflated)) std::abort();
    gzclose(file);
    std::free(block);
  });
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("skarvold-bench-load-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "game");
  Host_SetUserDir("");
  Host_SetDataDir((dir.string() + "/").c_str());

  // 64 entries of 4 MiB: 256 MiB of archive.
  std::vector<fixtures::BflEntry> entries;
  for (int i = 0; i < 64; ++i) entries.push_back({"entry" + std::to_string(i) + ".bin", Content(4u << 20, i)});
  const fixtures::Bytes archive = fixtures::BuildBfl(entries);
  entries.clear();
  fixtures::WriteFile(dir / "game" / "big.bfl", archive);
  const fixtures::Bytes payload(archive.begin(), archive.begin() + (64u << 20));
  const fixtures::Bytes wrapped = fixtures::WrapCmpr(payload);
  const fixtures::Bytes packed = fixtures::Gzip(wrapped);
  fixtures::WriteFile(dir / "game" / "stage.cmp", packed);
  const size_t archiveSize = archive.size();
  const std::string plainPath = (dir / "game" / "big.bfl").string();
  const std::string gzipPath = (dir / "game" / "stage.cmp").string();

  Best plain, plainFloor, plainAdvised, gzip, gzipPeer, gzipFloor;
  bool loaded = true;
  for (int round = 0; round < kRounds; ++round) {
    plain.Time([&] {
      Archive a{};
      loaded = loaded && Archive_Load(&a, "game\\big.bfl") && a.size == static_cast<int32_t>(archiveSize);
      Util_Free(a.data);
    });
    plainFloor.seconds = std::min(plainFloor.seconds, MallocAndRead(plainPath));
    plainAdvised.seconds = std::min(plainAdvised.seconds, AdvisedRead(plainPath, archiveSize));
    gzip.Time([&] {
      void* block = GameFile_LoadWhole("game\\stage.cmp", 1);
      loaded = loaded && block && GameFile_GetLastLoadSize() == payload.size();
      Util_Free(block);
    });
    gzipPeer.seconds = std::min(gzipPeer.seconds, ZlibGzread(gzipPath, payload.size() + 8));
    gzipFloor.seconds = std::min(gzipFloor.seconds, LibdeflateOneShot(gzipPath, packed.size(), wrapped.size()));
  }
  std::filesystem::remove_all(dir);
  if (!loaded) {
    std::printf("load: a file did not load\n");
    return 1;
  }
  std::printf("plain archive, 256 MiB: %.1f ms; floor (read() into a huge-page-advised block): %.1f ms, ratio %.2f "
              "(goal: at the floor, <= 1.05); malloc + read(): %.1f ms, ratio %.2f\n",
              plain.seconds * 1e3, plainAdvised.seconds * 1e3, plain.seconds / plainAdvised.seconds,
              plainFloor.seconds * 1e3, plain.seconds / plainFloor.seconds);
  std::printf("gzip CMPR, 64 MiB payload compressed %.2f:1: %.1f ms; floor (libdeflate one-shot gzip inflate into a "
              "huge-page-advised block): %.1f ms, ratio %.2f (goal: at the floor, <= 1.05); zlib gzread: %.1f ms, "
              "ratio %.2f\n",
              static_cast<double>(wrapped.size()) / static_cast<double>(packed.size()), gzip.seconds * 1e3,
              gzipFloor.seconds * 1e3, gzip.seconds / gzipFloor.seconds, gzipPeer.seconds * 1e3,
              gzip.seconds / gzipPeer.seconds);
  return 0;
}
