#include "isp/curve.h"

#include <algorithm>
#include <cmath>

namespace rir::isp {

namespace {
double encodeSrgbLike(double x) {
  return x < 0.00304 ? 12.9231 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}
double sineSCurve(double y) {
  return (std::sin((y - 0.5) * M_PI / 1.3) / std::sin(0.5 * M_PI / 1.3) + 1.0) * 0.5;
}
}  // namespace

void MakeContrastCurve(int32_t size, CurveLut<uint8_t>& lut, bool sCurve) {
  lut.reset(size);
  for (int32_t i = 0; i <= size; ++i) {
    // A table of size 0 holds the value of x = 0.
    const double x = size > 0 ? static_cast<double>(i) / size : 0.0;
    double y = encodeSrgbLike(x);
    if (sCurve) y = sineSCurve(y);
    lut.table[i] = static_cast<uint8_t>(std::clamp(y * 255.0, 0.0, 255.0));
  }
}

}  // namespace rir::isp
