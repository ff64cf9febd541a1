// libFuzzer target: the cut-scene cache file header and the cache database
// loader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../src/editor2/preview2/cutscenes/CutscenesCacher.h"
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"

namespace {
cor::CutscenesCacher& Cacher() {
  static cor::CutscenesCacher* cacher = [] {
    char dir[] = "/tmp/cor_cs_fuzz_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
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
