// Writes a small game folder in the game's own formats: skarvold-mkgamedir DIR
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "fixtures/fixtures.h"
#include "host/args.h"

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: skarvold-mkgamedir DIR\n"
               "  writes a small sample game folder into DIR, which must be new or empty\n");
}

// An existing target is taken only when it is an empty folder: nothing of the user's
// is ever written over.
bool CheckTarget(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(dir, ec);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (ec) {
    std::fprintf(stderr, "skarvold-mkgamedir: cannot check %s: %s\n", Host_PathToUtf8(dir).c_str(),
                 ec.message().c_str());
    return false;
  }
  if (status.type() != std::filesystem::file_type::directory) {
    std::fprintf(stderr, "skarvold-mkgamedir: %s exists and is not a folder\n", Host_PathToUtf8(dir).c_str());
    return false;
  }
  const bool empty = std::filesystem::is_empty(dir, ec);
  if (ec || !empty) {
    std::fprintf(stderr, "skarvold-mkgamedir: %s exists and is not empty; give a new or empty folder\n",
                 Host_PathToUtf8(dir).c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    // A folder whose name starts with "-" can still be given as ./-name.
    if (argc == 2 && argv[1][0] == '-') std::fprintf(stderr, "skarvold-mkgamedir: unknown option %s\n", argv[1]);
    PrintUsage(stderr);
    return 2;
  }
  const std::filesystem::path target = Host_PathFromUtf8(argv[1]);
  if (!CheckTarget(target)) return 1;
  try {
    fixtures::WriteSampleGameDir(target);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skarvold-mkgamedir: %s\n", e.what());
    return 1;
  }
  if (std::printf("skarvold-mkgamedir: wrote a sample game folder to %s\n", argv[1]) < 0 || std::fflush(stdout) != 0)
    return 1;
  return 0;
}
