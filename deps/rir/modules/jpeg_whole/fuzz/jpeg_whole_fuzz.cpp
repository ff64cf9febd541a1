// libFuzzer target: any bytes as a JPEG run through the decode check; a
// refusal always carries the decoder's message, and the check never leaves
// memory behind on its error path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rir/jpeg_whole.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  if (!rir::JpegDecodesWhole(data, size, &why) && why.empty()) __builtin_trap();
  return 0;
}
