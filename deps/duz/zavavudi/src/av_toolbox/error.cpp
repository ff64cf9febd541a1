/*
 * Builds shared Error objects from a code, a domain and an optional text, and prints them. The
 * FFmpeg variant takes its text from the error number and puts a non-empty context in parentheses
 * behind it.
 */
#include "av_toolbox/error.h"

#include "av_toolbox/ffmpeg_util.h"

namespace cor {

std::shared_ptr<Error> MakeError(int32_t code, const char* domain) {
  auto e = std::make_shared<Error>();
  e->code = code;
  e->domain = domain;
  return e;
}

std::shared_ptr<Error> MakeError(int32_t code, const char* domain, const std::string& desc) {
  auto e = MakeError(code, domain);
  e->desc = desc;
  return e;
}

std::shared_ptr<Error> MakeAVError(int averror, const std::string& context) {
  std::string desc = AVErrorToString(averror);
  if (!context.empty()) desc += "(" + context + ")";
  return MakeError(averror, kAVMediaErrorDomain, desc);
}

std::ostream& operator<<(std::ostream& os, const Error& error) {
  // Streaming a null char pointer is undefined, so a missing domain prints as nothing.
  os << "domain:" << (error.domain ? error.domain : "") << ", code:" << error.code
     << ", desc:" << error.desc;
  return os;
}

}  // namespace cor
