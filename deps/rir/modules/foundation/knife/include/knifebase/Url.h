// knife::Url splits an absolute http/https address into host, port and
// request target (plus scheme, user info, path, query and fragment).
// Read `valid` first.
#pragma once

#include <cstdint>
#include <string>

namespace knife {

struct Url {
  explicit Url(const std::string& text);

  std::string host;
  uint16_t port = 0;
  std::string scheme;
  std::string userInfo;
  std::string path;
  std::string query;
  std::string fragment;
  std::string requestTarget;
  std::string url;
  bool valid = false;
};

}  // namespace knife
