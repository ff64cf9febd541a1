// Fuzzes the lens offset text rewrite with arbitrary texts, lens indices and turns.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "gyrostab/offset_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int index = static_cast<int8_t>(data[0]) % 8;
  const double angle = data[1] / 40.0;
  const Eigen::Quaterniond p(Eigen::AngleAxisd(angle, Eigen::Vector3d(1, 2, 3).normalized()));
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string out = cor::RotateOffsetText(text, index, p);
  // A rewritten text can be rewritten again.
  (void)cor::RotateOffsetText(out, index, p);
  return 0;
}
