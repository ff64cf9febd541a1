/*
 * Splits an address into its parts in the constructor and derives file names from the stored path
 * on request. Windows forms are tested first and choose the backslash separator; text without
 * "://" is a plain path, and only the rest is cut up as a URL. FileStem and FileExtension build on
 * FileName, which splits at the chosen separator.
 */
#include "Source/MediaUri.h"

#include <cctype>
#include <sstream>

namespace orxrender {

MediaUri::MediaUri(const std::string& address) : text(address) {
  if (text.size() >= 2 && text.find(":\\") != std::string::npos) {
    path = text;
    separator = '\\';
    return;
  }
  if (text.compare(0, 2, "\\\\") == 0) {
    path = text;
    separator = '\\';
    return;
  }
  const size_t s = text.find("://");
  if (s == std::string::npos) {
    path = text;
    return;
  }
  for (size_t i = 0; i < s; ++i) {
    scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
  }
  const size_t d = s + 3;
  if (d >= text.size()) return;
  size_t g = text.find('/', d);
  if (g == std::string::npos) g = text.size();
  size_t pathStart = g;
  const std::string authority = text.substr(d, g - d);
  const size_t colon = authority.find(':');
  if (colon == std::string::npos) {
    host = authority;
  } else if (colon + 1 < authority.size()) {
    host = authority.substr(0, colon);
    std::istringstream digits(authority.substr(colon + 1));
    long long value = 0;
    // Digits beyond 32 bits give no port.
    if (digits >> value && value >= INT32_MIN && value <= INT32_MAX) port = static_cast<int32_t>(value);
  } else {
    pathStart = d;  // "host:" alone: the authority belongs to the path
  }
  const size_t m = text.find('?', g);
  if (m == std::string::npos) {
    path = text.substr(pathStart);
  } else {
    path = text.substr(pathStart, m - pathStart);
    query = text.substr(m + 1);
  }
}

std::string MediaUri::FileName() const {
  std::istringstream in(path);
  std::string piece;
  // getline gives no empty piece after a final separator, so "a/b/" yields "b".
  std::string last;
  while (std::getline(in, piece, separator)) last = piece;
  return last;
}

std::string MediaUri::FileStem() const {
  const std::string name = FileName();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string MediaUri::FileExtension() const {
  const std::string name = FileName();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace orxrender
