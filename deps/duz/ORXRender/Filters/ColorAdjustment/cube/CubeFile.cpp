/*
 * Converts between .cube text and colour tables. ReadCubeFile loads the whole file and leaves the
 * work to ParseCube, which goes line by line, needs the size before the first value and stops at
 * the first error with a reason. WriteCubeFile builds the full text in memory before it touches
 * the disk.
 */
#include "CubeFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "knifebase/AsideFile.h"

namespace cor_filter {
namespace {

// Locale-free number parsing of one token.
bool number(const std::string& token, double& out) {
  const char* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, out);
  // The whole token must be used up, so "0.5x" fails. from_chars also reads "inf" and "nan", which
  // isfinite turns away.
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

// The caller's table is assigned only at the very end, so a failed parse leaves it unchanged.
bool ParseCube(const std::string& text, CubeTable& table, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int size = 0;
  std::vector<uint8_t> rgb;
  int lineNo = 0;
  while (std::getline(in, line)) {
    lineNo++;
    const size_t hash = line.find('#');
    // Cuts the comment off first, so a row such as "0 0 1 # blue" still counts as three values.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "TITLE") continue;
    if (first == "LUT_3D_SIZE") {
      std::string n;
      double v = 0;
      // Refuses a second size line, a size outside 2 to 256 and fractions such as 33.5. The upper
      // limit keeps the reservation below at 256^3 x 3 = 50331648 bytes or less.
      if (size != 0 || !(words >> n) || !number(n, v) || v < 2 || v > 256 || v != std::floor(v)) {
        error = "bad LUT_3D_SIZE at line " + std::to_string(lineNo);
        return false;
      }
      size = static_cast<int>(v);
      rgb.reserve(size_t(size) * size * size * 3);
      continue;
    }
    if (first == "DOMAIN_MIN" || first == "DOMAIN_MAX") {
      const double want = first == "DOMAIN_MIN" ? 0.0 : 1.0;
      for (int i = 0; i < 3; i++) {
        std::string t;
        double v = 0;
        // Values are compared as numbers, so "0.0" and "1.000" pass as well.
        if (!(words >> t) || !number(t, v) || v != want) {
          error = first + " other than " + (want == 0.0 ? "0" : "1") + " at line " + std::to_string(lineNo);
          return false;
        }
      }
      continue;
    }
    if (first == "LUT_1D_SIZE") {
      error = "a 1-D table";
      return false;
    }
    // Any other first word ends up here or in the row check below, so an unknown keyword is an
    // error too.
    if (size == 0) {
      error = "values before LUT_3D_SIZE at line " + std::to_string(lineNo);
      return false;
    }
    std::string second, third, extra;
    double v[3];
    // A fourth word on the line is refused just like a missing third one.
    if (!(words >> second >> third) || (words >> extra) || !number(first, v[0]) || !number(second, v[1]) ||
        !number(third, v[2])) {
      error = "bad values at line " + std::to_string(lineNo);
      return false;
    }
    // Checked before the row is added: with size 2 the table is full at 24 bytes, and a ninth row
    // is refused.
    if (rgb.size() >= size_t(size) * size * size * 3) {
      error = "more than LUT_3D_SIZE^3 values";
      return false;
    }
    // Clamps, then rounds to the nearest byte: 0.5 gives 127.5 and so 128, 1.2 gives 255, -0.1
    // gives 0.
    for (double c : v) rgb.push_back(static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, c)) * 255.0)));
  }
  if (size == 0) {
    error = "no LUT_3D_SIZE";
    return false;
  }
  if (rgb.size() != size_t(size) * size * size * 3) {
    error = "fewer than LUT_3D_SIZE^3 values";
    return false;
  }
  table.size = size;
  table.rgb = std::move(rgb);
  return true;
}

bool ReadCubeFile(const std::string& path, CubeTable& table, std::string& error) {
  // Binary mode keeps any carriage returns, which ParseCube then skips as white space.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return ParseCube(text.str(), table, error);
}

bool WriteCubeFile(const std::string& path, int size, const std::vector<double>& values) {
  if (values.size() != size_t(size) * size * size * 3) return false;
  std::string text = "LUT_3D_SIZE " + std::to_string(size) + "\n";
  char buf[64];
  for (size_t i = 0; i < values.size(); i += 3) {
    for (int c = 0; c < 3; c++) {
      // to_chars ignores the locale, so the decimal sign is a point, as number() expects: 0.5
      // becomes "0.500000". Values are not clamped here.
      const auto [ptr, ec] =
          std::to_chars(buf, buf + sizeof(buf), values[i + size_t(c)], std::chars_format::fixed, 6);
      if (ec != std::errc()) return false;
      text.append(buf, ptr);
      text += c < 2 ? ' ' : '\n';
    }
  }
  // Written aside and renamed: the older table stays whole until the new one is.
  return knife::WriteFileAside(path, text.data(), text.size());
}

}  // namespace cor_filter
