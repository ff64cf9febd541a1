// Collects the log lines a piece of code writes, as "<letter> <text>".
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orxrender_test {

class LogLines {
 public:
  LogLines() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  // Ends the capture; the lines of standard output, then standard error.
  std::vector<std::string> Take() {
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    static const std::regex kLine(R"(^\[[^\]]*\]\s+\d+\s+\d+\s+([VIWE]) [^:]+:\d+:  (.*)$)");
    for (const std::string* text : {&out, &err}) {
      std::istringstream in(*text);
      std::string line;
      std::smatch m;
      while (std::getline(in, line)) {
        if (std::regex_match(line, m, kLine)) lines.push_back(m[1].str() + " " + m[2].str());
      }
    }
    return lines;
  }
};

// The lines of one severity letter.
inline std::vector<std::string> Only(const std::vector<std::string>& lines, char letter) {
  std::vector<std::string> picked;
  for (const std::string& l : lines) {
    if (!l.empty() && l[0] == letter) picked.push_back(l);
  }
  return picked;
}

}  // namespace orxrender_test
