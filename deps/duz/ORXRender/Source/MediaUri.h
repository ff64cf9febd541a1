// The address of an asset, split once: a plain or Windows path, or a URL with
// scheme, host, port, path and query.
#pragma once

#include <cstdint>
#include <string>

namespace orxrender {

struct MediaUri {
  MediaUri() : MediaUri(std::string()) {}
  explicit MediaUri(const std::string& address);

  // The path split at the separator; the last piece, or empty.
  std::string FileName() const;
  // The file name before its last "."; the whole name without a ".".
  std::string FileStem() const;
  // The text after the file name's last ".", or empty.
  std::string FileExtension() const;

  std::string text;    // the address as given
  std::string scheme;  // lower-cased; empty for plain paths
  std::string host;
  int32_t port = 0;
  std::string path;  // for plain paths the whole text
  std::string query;
  char separator = '/';  // backslash for drive-letter and UNC paths
};

}  // namespace orxrender
