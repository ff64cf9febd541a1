// The log lines the model-type resolution writes itself (the offset
// resolution beneath it has lines of its own).
#pragma once

#include <string>
#include <vector>

namespace orxrender_test {

inline bool IsModelTypeLine(const std::string& line) {
  for (const char* prefix : {"W lens count not expected: ", "E asset does not", "E After ResolveRenderOffset"}) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

inline std::vector<std::string> ModelTypeLines(const std::vector<std::string>& lines) {
  std::vector<std::string> own;
  for (const std::string& line : lines) {
    if (IsModelTypeLine(line)) own.push_back(line);
  }
  return own;
}

}  // namespace orxrender_test
