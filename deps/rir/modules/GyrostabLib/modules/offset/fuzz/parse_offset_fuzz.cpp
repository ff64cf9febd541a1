// libFuzzer target: an offset text from a camera file, parsed, written back
// and parsed again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gyrostab/offset/lens_offset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cor::Stabilizer::LensCalibrationArray lenses;
  if (cor::Stabilizer::ParseOffset(text, lenses) != 0) return 0;
  std::string written;
  if (cor::Stabilizer::WriteOffset(lenses, written) == 0) {
    cor::Stabilizer::LensCalibrationArray again;
    cor::Stabilizer::ParseOffset(written, again);
  }
  return 0;
}
