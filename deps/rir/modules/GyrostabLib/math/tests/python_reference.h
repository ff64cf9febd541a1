// Runs Debian's own Python (with NumPy and SciPy) as a reference in tests.
#pragma once

#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>
#include "llog_testing/scratch_folder.h"

namespace cor::test {

// Runs `script` under /usr/bin/python3 and returns its output split into lines
// of numbers. The script prints one reference vector per line (repr of floats).
// `ok` is false when the interpreter fails.
inline std::vector<std::vector<double>> RunPythonReference(const std::string& script, bool* ok) {
  // One script file per process and call: tests of one label run side by side.
  static int calls = 0;
  const std::string path = llog_testing::ScratchTempDir() + "gyrostab_reference_" +
                           std::to_string(::getpid()) + "_" + std::to_string(++calls) + ".py";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  std::vector<std::vector<double>> lines;
  FILE* p = ::popen(("/usr/bin/python3 " + path + " 2>&1").c_str(), "r");
  if (!p) {
    *ok = false;
    return lines;
  }
  std::string all;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) all.append(buf, n);
  *ok = ::pclose(p) == 0;
  std::remove(path.c_str());
  if (!*ok) {
    std::fprintf(stderr, "python reference failed:\n%s\n", all.c_str());
    return lines;
  }
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      double v = 0;
      std::from_chars(w.data(), w.data() + w.size(), v);
      row.push_back(v);
    }
    lines.push_back(row);
  }
  return lines;
}

// Python list literal of a vector, with round-trip precision.
inline std::string PythonList(const std::vector<double>& v) {
  std::string s = "[";
  char buf[32];
  for (double x : v) {
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    s.append(buf, r.ptr);
    s += ',';
  }
  return s + "]";
}

}  // namespace cor::test
