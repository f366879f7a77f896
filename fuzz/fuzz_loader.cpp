// The whole-file loader on arbitrary file content: plain, gzip and "CMPR" forms, with
// damaged headers and streams refused and never a huge allocation. A gzip file holding a
// CMPR header loads exactly as zlib's stream reader alone reads it, whichever inflater
// took it.
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// zlib's stream reader over the whole file: true with the payload when it holds a CMPR
// header and loads, false when it must be refused; *cmpr is false when there is no header.
bool ZlibReference(const std::string& path, size_t fileSize, bool* cmpr, std::string* payload) {
  *cmpr = false;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return false;
  std::string all;
  char buffer[65536];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
  int code = Z_OK;
  gzerror(file, &code);
  gzclose(file);
  if (all.size() < 8 || std::memcmp(all.data(), "CMPR", 4) != 0) return false;
  *cmpr = true;
  const auto* b = reinterpret_cast<const uint8_t*>(all.data());
  const uint32_t announced = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
  if (announced == 0xffffffffu || announced > static_cast<uint64_t>(fileSize) * 1032) return false;
  if (code != Z_OK || all.size() - 8 < announced) return false;
  *payload = all.substr(8, announced);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "input.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  void* block = GameFile_LoadWhole("Input.BIN", 1);
  if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) {
    bool cmpr = false;
    std::string payload;
    const bool loads = ZlibReference(path, size, &cmpr, &payload);
    if (cmpr && loads != (block != nullptr)) __builtin_trap();
    if (cmpr && loads &&
        (GameFile_GetLastLoadSize() != payload.size() || std::memcmp(block, payload.data(), payload.size()) != 0))
      __builtin_trap();
  }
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
