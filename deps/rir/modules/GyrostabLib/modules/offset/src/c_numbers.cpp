/*
 * Converts tokens through one shared "C" locale object and reports no errors, so callers must
 * check token counts and finiteness themselves.
 */
#include "c_numbers.h"

#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace cor::Stabilizer::detail {
namespace {

locale_t CLocale() {
  // Created once on first use and kept for the life of the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

int32_t ReadInt(const std::string& token) {
  const long v = strtol_l(token.c_str(), nullptr, 10, CLocale());
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double ReadReal(const std::string& token) {
  return strtod_l(token.c_str(), nullptr, CLocale());
}

int32_t TruncateToInt(double value) {
  // NaN fails both comparisons below, and casting it or an out-of-range value is undefined, so all
  // three tests precede the cast.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace cor::Stabilizer::detail
