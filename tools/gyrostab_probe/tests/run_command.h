// Runs a shell command for the probe tests: its exit status, and its output
// with standard error merged in.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace gyrostab_probe::test {

inline int RunCommand(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) text.append(buf, n);
  const int status = pclose(p);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gyrostab_probe::test
