// Platform seam: one call of the system's cryptographic random generator.
#pragma once

#include <cstdint>

namespace knife::internal {

// Fills exactly `length` bytes (the caller passes at most 4294967295);
// false when the generator failed.
bool SystemRandomFill(uint8_t* output, uint32_t length);

}  // namespace knife::internal
