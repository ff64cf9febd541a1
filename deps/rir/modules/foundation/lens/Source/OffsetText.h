// Text helpers of the camera offset string: the splitter the offset readers
// use and the check that a text has the token count of an offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orxrender {

// printf's "%0.<decimals>f" and "%d" in the classic notation (a full stop,
// no grouping) whatever the process locale: offset texts and other numbers
// that files and peers read are written through these.
void AppendFixed(std::string& out, double value, int decimals);
void AppendInt(std::string& out, int64_t value);

// Appends the pieces of `text` between delimiter characters to `pieces`; every
// character of `delimiters` is a delimiter. Empty pieces are kept (adjacent,
// leading or trailing delimiters give empty pieces), and at least one piece is
// always appended: a text without delimiters, the empty text included, gives
// exactly one.
void SplitString(const std::string& text, const std::string& delimiters,
                 std::vector<std::string>& pieces);

}  // namespace orxrender

namespace ZedeVazurozaRer::Func {

// True when the offset has the token count of an offset: with N the leading
// lens count and C the number of "_"-separated tokens, C = 12·N + 2,
// C = 9·N + 1, or N = 2 and C = 16. Only the count is checked, not the tokens
// ("0" alone passes). A failure logs one line.
bool OffsetIsValid(const std::string& offset);

}  // namespace ZedeVazurozaRer::Func
