// Number conversions of offset texts, fixed to the "C" rules (full stop as
// decimal separator) whatever the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Source/OffsetText.h"

namespace cor::offset_numbers {

// As atoi: an optional minus sign and the leading decimal digits; reading stops
// at the first other character, no digits read 0. The value is taken modulo
// 2³² into 32 bits, as the C library's conversion does.
int32_t ReadInt(std::string_view token);
// As atof (decimal notation, optional exponent after "e"), rounded to float.
float ReadReal(std::string_view token);

// printf's "%0.<decimals>f" of the value (a float is printed as the double it
// converts to) and "%d": the lens library's writers.
using orxrender::AppendFixed;
using orxrender::AppendInt;

}  // namespace cor::offset_numbers
