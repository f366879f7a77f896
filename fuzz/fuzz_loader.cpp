// The whole-file loader on arbitrary file content: plain, gzip and "CMPR" forms, with
// damaged headers and streams refused and never a huge allocation.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"

namespace {
std::string Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/fuzz_loader.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    Host_SetUserDir("");
    Host_SetDataDir((std::string(made) + "/").c_str());
    std::atexit([] {
      const std::string dir = Host_GetDataDir();
      std::remove((dir + "input.bin").c_str());
      rmdir(dir.c_str());
    });
    return std::string(made) + "/";
  }();
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "input.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  void* block = GameFile_LoadWhole("Input.BIN", 1);
  if (block) {
    // The block holds the reported size and a terminating zero; a gzip stream never
    // expands past deflate's limit.
    const uint32_t loaded = GameFile_GetLastLoadSize();
    if (static_cast<uint64_t>(loaded) > static_cast<uint64_t>(size) * 1032) __builtin_trap();
    if (static_cast<const uint8_t*>(block)[loaded] != 0) __builtin_trap();
    Util_Free(block);
  }
  return 0;
}
