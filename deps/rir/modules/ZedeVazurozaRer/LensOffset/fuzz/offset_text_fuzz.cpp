// libFuzzer target: an offset text from a camera file is checked and read; an
// accepted text is written, read and written again, and the two writes agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LensOffset/LensOffset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cor::LensOffset record;
  if (record.SetOffset(text) != 0) return 0;
  std::string written;
  if (record.GetOffset(written) != 1) return 0;
  cor::LensOffset again;
  if (again.SetOffset(written) != 0) std::abort();
  std::string rewritten;
  if (again.GetOffset(rewritten) != 1 || rewritten != written) std::abort();
  return 0;
}
