/*
 * Writes numbers as text, splits text at delimiters and checks the token count of an offset
 * string. OffsetIsValid runs SplitString on underscores, reads the first piece as the lens count
 * through ParseLeadingInteger, and compares the number of pieces with the layouts it accepts.
 */
#include "Source/OffsetText.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "llog/llog.h"

namespace orxrender {

void AppendFixed(std::string& out, double value, int decimals) {
  // The largest double has 309 integer digits, so with sign and point there is room for 89
  // decimals at any magnitude. If the text does not fit, nothing is appended.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

void AppendInt(std::string& out, int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

void SplitString(const std::string& text, const std::string& delimiters,
                 std::vector<std::string>& pieces) {
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type hit = text.find_first_of(delimiters, start);
    if (hit == std::string::npos) break;
    pieces.emplace_back(text, start, hit - start);
    start = hit + 1;
  }
  // After a trailing delimiter, start equals the text length, which is a valid position and yields
  // the final empty piece: "_" gives two.
  pieces.emplace_back(text, start);
}

}  // namespace orxrender

namespace ZedeVazurozaRer::Func {
namespace {

// A decimal integer the way strtol reads one in base 10: leading blanks and a
// sign allowed, then digits. Empty when no digit follows. Values beyond 64 bits
// saturate, which no token count can match anyway.
std::optional<int64_t> ParseLeadingInteger(std::string_view text) {
  std::string_view::size_type i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t magnitude = 0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  // from_chars skips no blanks and takes no plus sign, hence the manual scan above. On overflow it
  // leaves magnitude unchanged but moves end past the digits, so the two failures can be told
  // apart.
  const auto [end, error] = std::from_chars(first, last, magnitude);
  if (end == first) return std::nullopt;
  if (error == std::errc::result_out_of_range || magnitude > uint64_t{INT64_MAX}) {
    return negative ? INT64_MIN : INT64_MAX;
  }
  const auto value = static_cast<int64_t>(magnitude);
  return negative ? -value : value;
}

}  // namespace

bool OffsetIsValid(const std::string& offset) {
  std::vector<std::string> pieces;
  orxrender::SplitString(offset, "_", pieces);
  if (pieces.empty()) {
    LLOG(INFO) << "Invalid Offset, SplitOffset's size if 0, offset:" << offset;
    return false;
  }
  const std::optional<int64_t> lensCount = ParseLeadingInteger(pieces[0]);
  if (!lensCount) {
    LLOG(INFO) << "Parse CircleNum failed. Offfset is:" << offset;
    return false;
  }
  // Counts beyond any token count cannot match; keep the products in range.
  const int64_t n = *lensCount;
  const auto count = static_cast<int64_t>(pieces.size());
  const bool plausible = n >= 0 && n <= count;
  // With a count of 3, 28 pieces pass as 3·9 + 1 and 38 as 3·12 + 2.
  if (plausible && (count == n * 12 + 2 || count == n * 9 + 1 || (n == 2 && count == 16))) {
    return true;
  }
  LLOG(INFO) << "Offset's format invalid. offset:" << offset;
  return false;
}

}  // namespace ZedeVazurozaRer::Func
