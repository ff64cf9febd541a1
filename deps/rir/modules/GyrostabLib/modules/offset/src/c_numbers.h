// Number conversions of the offset text, fixed to the "C" locale's rules so
// that a camera file reads the same under every user locale.
#pragma once

#include <cstdint>
#include <string>

#include "Source/OffsetText.h"

namespace cor::Stabilizer::detail {

// As the C library's decimal integer conversion: leading white space and a
// sign, then digits; trailing characters are ignored and a token that is not
// a number reads 0. Values beyond the 32-bit range saturate.
int32_t ReadInt(const std::string& token);

// As the C library's floating conversion in the "C" locale ("." decimal
// point); a token that is not a number reads 0.
double ReadReal(const std::string& token);

// A real truncated towards zero to a 32-bit integer; values beyond the range
// saturate and NaN gives 0 (a text's number never overflows the conversion).
int32_t TruncateToInt(double value);

// "%.<precision>f" and "%d" of the C library, independent of the locale: the
// lens library's writers.
using orxrender::AppendFixed;
using orxrender::AppendInt;

}  // namespace cor::Stabilizer::detail
