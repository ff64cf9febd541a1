/*
 * Converts single offset tokens to numbers without consulting the process locale. Both readers
 * take the leading number and ignore the rest, so a token without one reads 0 instead of raising
 * an error.
 */
#include "OffsetNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace cor::offset_numbers {

int32_t ReadInt(std::string_view token) {
  size_t i = 0;
  const bool negative = !token.empty() && token[0] == '-';
  if (negative) i = 1;
  // Saturate like strtol, then keep the low 32 bits like the int conversion.
  uint64_t magnitude = 0;
  bool saturated = false;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    const unsigned digit = token[i] - '0';
    // Tested before multiplying, because magnitude * 10 + digit could wrap around unnoticed.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      saturated = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  int64_t value;
  if (negative) {
    // 2⁶³ is the magnitude of the smallest int64_t and does not fit the positive range, so only
    // smaller magnitudes are negated.
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    value = (saturated || magnitude >= limit) ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
  } else {
    value = (saturated || magnitude > uint64_t(std::numeric_limits<int64_t>::max()))
                ? std::numeric_limits<int64_t>::max()
                : int64_t(magnitude);
  }
  // 4294967297 becomes 1; a saturated value becomes -1 if positive and 0 if negative.
  return static_cast<int32_t>(value);
}

float ReadReal(std::string_view token) {
  const char* first = token.data();
  const char* last = first + token.size();
  double value = 0.0;
  const auto res = std::from_chars(first, last, value, std::chars_format::general);
  if (res.ec == std::errc::invalid_argument) return 0.0f;
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the double range: the C conversion gives ±inf on overflow and ±0
    // on underflow. A number that overflows has a positive exponent.
    const bool negative = *first == '-';
    const char* p = first + (negative ? 1 : 0);
    bool overflow = true;
    for (const char* q = p; q < res.ptr; ++q) {
      if (*q == 'e') {
        overflow = q + 1 < res.ptr && q[1] != '-';
        break;
      }
    }
    const double big = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    return static_cast<float>(negative ? -big : big);
  }
  // Finite doubles can still leave the float range here: 1e39 becomes infinity and 1e-50 becomes
  // 0.
  return static_cast<float>(value);
}

}  // namespace cor::offset_numbers
