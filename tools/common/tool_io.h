// Small helpers shared by the probe programs: whole numbers and decimals from
// command-line text, whole files read, and files written aside then renamed
// over their target.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "knifebase/AsideFile.h"

namespace cor_tools {

// The whole text as a number (no sign slack, no trailing characters).
template <typename T>
bool ParseNumber(const char* text, T& out) {
  const char* end = text + std::strlen(text);
  auto r = std::from_chars(text, end, out);
  return r.ec == std::errc() && r.ptr == end;
}

inline bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Written to a file of this writer's own beside path, then renamed over
// path; false (and no trace left) when either step fails.
inline bool WriteFileAside(const std::string& path, const void* data, std::size_t size) {
  return knife::WriteFileAside(path, data, size);
}

}  // namespace cor_tools
