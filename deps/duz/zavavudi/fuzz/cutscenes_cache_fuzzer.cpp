// libFuzzer target: the cut-scene cache file header and the cache database
// loader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../src/editor2/preview2/cutscenes/CutscenesCacher.h"
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"

namespace {
// The cacher's folder, in the temporary folder, removed when the run ends.
std::string& CacheFolder() {
  static std::string folder;
  return folder;
}
void RemoveCacheFolder() {
  std::error_code ec;
  std::filesystem::remove_all(CacheFolder(), ec);
}
cor::CutscenesCacher& Cacher() {
  static cor::CutscenesCacher* cacher = [] {
    std::error_code ec;
    std::string dir = (std::filesystem::temp_directory_path(ec) / "cor_cs_fuzz_XXXXXX").string();
    if (ec || !mkdtemp(dir.data())) std::abort();
    CacheFolder() = dir;
    std::atexit(RemoveCacheFolder);
    return new cor::CutscenesCacher(dir);
  }();
  return *cacher;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> exact(data, data + size);
  cor::CutscenesFileHead head;
  if (head.Parse(exact.data(), exact.size())) {
    if (head.IsValid(exact.size()) &&
        (head.totalSize < cor::CutscenesFileHead::kSize || head.extradataSize > 1024))
      __builtin_trap();
    uint8_t again[cor::CutscenesFileHead::kSize];
    head.Serialize(again);
  }
  std::vector<std::shared_ptr<cor::CacheItem>> items;
  Cacher().ParseDatabase(std::string(exact.begin(), exact.end()), &items);
  return 0;
}
