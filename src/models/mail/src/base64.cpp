#include "models/base64.h"

#include "extra_info/kestrel_v1_serializer.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Four characters for every started group of three bytes must fit a byte
// string (whose size is an int, with room for its terminator).
constexpr int32_t kLargestInput = (INT32_MAX - 16) / 4 * 3;

}  // namespace

std::string base64Encode(const void* bytes, size_t length) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  std::string out;
  if (in == nullptr || length == 0) return out;
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  const size_t rest = length - i;
  if (rest > 0) {
    const uint32_t group = (uint32_t(in[i]) << 16) | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0u);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64Decode(const std::string& text) { return extra_info::DecodeBase64Prefix(text); }

QByteArray& Base64Encode(QByteArray& out, const char* data, int32_t size) {
  out.clear();
  if (size <= 0 || size > kLargestInput || data == nullptr) return out;
  const std::string text = base64Encode(data, static_cast<size_t>(size));
  out.append(text.data(), static_cast<int>(text.size()));
  return out;
}
