// libFuzzer target: an offset text read for the bracket alignment, each lens
// of a readable record lifted once through its lens model.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mbb_hdr/LensRotationModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int lens = 0; lens < 2; ++lens) {
    int count = 0, width = 0, height = 0;
    float cx = 0, cy = 0, radius = 0, scale = 0;
    std::vector<float> c;
    if (!rir::ReadLensFromOffset(text, lens, count, cx, cy, radius, c, scale, width, height)) continue;
    if (c.empty()) continue;
    std::vector<cv::Point3f> rays;
    rir::LiftPointsToRays({cv::Point2f(cx + radius * 0.5f, cy)}, rays, cx, cy, scale, c);
  }
  return 0;
}
