// Small helpers shared by the clips and the render tracks: time comparison
// and texts written with the classic locale.
#pragma once

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace cor::timeline {

// Times within 1e-6 ms are the same time.
inline bool FloatEqual(double a, double b) { return std::fabs(a - b) <= 1e-6; }

// A text stream that writes numbers the same whatever the process locale.
inline std::ostringstream Classic() {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  return os;
}

// Fixed notation with six decimals.
inline std::string Fixed(double v) {
  std::ostringstream os = Classic();
  os << std::fixed << std::setprecision(6) << v;
  return os.str();
}

// The stream's default notation, with the classic locale.
template <typename T>
std::string Num(T v) {
  std::ostringstream os = Classic();
  os << v;
  return os.str();
}

}  // namespace cor::timeline
