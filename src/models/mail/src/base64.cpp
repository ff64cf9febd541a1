#include "models/base64.h"

namespace {

// Four characters for every started group of three bytes must fit a byte
// string (whose size is an int, with room for its terminator).
constexpr int32_t kLargestInput = (INT32_MAX - 16) / 4 * 3;

}  // namespace

QByteArray& Base64Encode(QByteArray& out, const char* data, int32_t size) {
  out.clear();
  if (size <= 0 || size > kLargestInput || data == nullptr) return out;
  out.append(QByteArray::fromRawData(data, size).toBase64());
  return out;
}
