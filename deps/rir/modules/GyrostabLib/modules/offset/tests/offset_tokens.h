// Offset texts of the offset tests, token by token.
#pragma once

#include <string>
#include <vector>

namespace cor::Stabilizer {

// The tokens joined by "_".
inline std::string Join(const std::vector<std::string>& tokens) {
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) out += (i ? "_" : "") + tokens[i];
  return out;
}

}  // namespace cor::Stabilizer
