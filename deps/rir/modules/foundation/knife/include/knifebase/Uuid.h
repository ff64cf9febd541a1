// Random bytes from the system's cryptographic generator, random 64-bit
// numbers and version-4 UUID texts.
#pragma once

#include <cstdint>
#include <string>

namespace knife {

// Fills length bytes; false when the generator failed (bytes already filled
// stay). A null output ends the process.
bool RandBytes(void* output, uint64_t length);
// A random number; a generator failure ends the process.
uint64_t RandUint64();
// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx", lower-case hex.
std::string GenerateUuid();
// 36 characters, dashes at 8, 13, 18 and 23, hex digits elsewhere.
bool IsValidUuid(const std::string& text);
// The same with lower-case hex digits only.
bool IsValidUuidOutputString(const std::string& text);
bool IsValidUuidInternal(const std::string& text, bool strict);

}  // namespace knife
