// What a call wrote through the logger to standard output, for tests that
// capture it: the text of its one line after the line's prefix
// ("[time] pid tid I file:line:  ").
#pragma once

#include <algorithm>
#include <string>

namespace llog_testing {

// The text of the one log line in `out`; `out` itself when it is empty or
// holds another number of lines (so that a comparison shows it whole).
inline std::string LoggedText(const std::string& out) {
  if (out.empty() || std::count(out.begin(), out.end(), '\n') != 1) return out;
  const size_t at = out.find(":  ");
  return at == std::string::npos ? out : out.substr(at + 3);
}

}  // namespace llog_testing
