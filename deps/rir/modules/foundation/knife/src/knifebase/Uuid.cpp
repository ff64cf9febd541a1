/*
 * Draws random bytes from the system generator and formats them as random (version 4) UUIDs, and
 * checks the form of UUID text. GenerateUuid builds on RandUint64, which builds on RandBytes; the
 * two validators share one loop that differs only in whether upper case passes.
 */
#include "knifebase/Uuid.h"

#include <algorithm>
#include <sstream>

#include "knifebase/system_random.h"
#include "llog/llog.h"
#include "llog/string_printf.h"

namespace knife {

bool RandBytes(void* output, uint64_t length) {
  if (output == nullptr) {
    std::ostringstream value;
    value << output;
    llog::internal::CheckNeFailed("output", "nullptr", value.str(), "null", LLOG_FILE,
                                  "bool knife::RandBytes(void*, uint64_t)", __LINE__);
  }
  auto* out = static_cast<uint8_t*>(output);
  while (length > 0) {
    // The system call takes a 32-bit length, so larger requests go in pieces. On failure, output
    // may already be partly filled.
    const uint64_t piece = std::min<uint64_t>(length, 0xFFFFFFFFull);
    if (!internal::SystemRandomFill(out, static_cast<uint32_t>(piece))) return false;
    out += piece;
    length -= piece;
  }
  return true;
}

uint64_t RandUint64() {
  uint64_t number = 0;
  const bool success = RandBytes(&number, sizeof(number));
  // The plain number returned has no room for an error, so a failure is handled here.
  CHECK(success) << "RandBytes failed";
  return number;
}

std::string GenerateUuid() {
  uint64_t a = RandUint64();
  uint64_t b = RandUint64();
  // Puts the version digit 4 at the start of the third group.
  a = (a & ~0xF000ull) | 0x4000ull;
  // Sets the top two bits to binary 10, the variant, so the fourth group starts with 8, 9, a or b.
  b = (b & ~(3ull << 62)) | (1ull << 63);
  return StringPrintf("%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                      static_cast<unsigned>((a >> 16) & 0xFFFF),
                      static_cast<unsigned>(a & 0xFFFF), static_cast<unsigned>(b >> 48),
                      static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
}

// Checks length, hyphens and hex digits only; the version and variant bits are not looked at.
bool IsValidUuidInternal(const std::string& text, bool strict) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    const bool lower = c >= 'a' && c <= 'f';
    const bool upper = c >= 'A' && c <= 'F';
    if (!(digit || lower || (upper && !strict))) return false;
  }
  return true;
}

bool IsValidUuid(const std::string& text) { return IsValidUuidInternal(text, false); }

bool IsValidUuidOutputString(const std::string& text) {
  return IsValidUuidInternal(text, true);
}

}  // namespace knife
