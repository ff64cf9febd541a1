// The error record of the media framework. Operations hand back a
// std::shared_ptr<cor::Error>; the empty pointer means success.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace cor {

struct Error {
  int32_t code = 0;
  // Reverse-domain name of the component that raised the error. Always a
  // string literal: the record neither owns nor copies it.
  const char* domain = "";
  std::string desc;
};

// Domain of records made from FFmpeg error numbers.
inline constexpr const char* kAVMediaErrorDomain = "com.corvana.avmedia";

std::shared_ptr<Error> MakeError(int32_t code, const char* domain);
std::shared_ptr<Error> MakeError(int32_t code, const char* domain, const std::string& desc);
// code = the FFmpeg number, domain "com.corvana.avmedia", desc = FFmpeg's text
// followed by "(context)" when the context is not empty.
std::shared_ptr<Error> MakeAVError(int averror, const std::string& context);

// "domain:<domain>, code:<code>, desc:<desc>"
std::ostream& operator<<(std::ostream& os, const Error& error);

}  // namespace cor
