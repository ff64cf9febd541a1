// First camera generation: fixed metadata record and the offset text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extra_info/metadata.h"

namespace extra_info {

// Read-only serializers of the first generation's fixed record. A record
// shorter than its layout yields only the keys whose bytes it holds.
class KestrelV1VideoSerializer : public MetadataSerializer {
 public:
  bool Deserialize(const std::string& block, MetadataValueMap& values) override;
  bool Serialize(std::string& out, const MetadataValueMap& values) override { return false; }
  bool DebugStringOfBuffer(const std::string& block, std::string& out) override { return false; }
};

class KestrelV1PhotoSerializer : public MetadataSerializer {
 public:
  bool Deserialize(const std::string& block, MetadataValueMap& values) override;
  bool Serialize(std::string& out, const MetadataValueMap& values) override { return false; }
  bool DebugStringOfBuffer(const std::string& block, std::string& out) override { return false; }
};

struct LegacyOffset {
  std::vector<std::vector<float>> lenses;  // six values per lens
  uint32_t third = 0;
  uint32_t first = 0;
  uint32_t second = 0;
};

bool ParseLegacyOffset(const std::string& text, LegacyOffset& out);
bool ParseLegacyOffset(std::string& text, LegacyOffset& out);
bool IsLegacyOffset(const std::string& text);
// The same offset text written in standard Base64 (as some cameras put it in
// a tag): decoding stops at the first "=" or at the first character outside
// the alphabet, and the decoded text must parse as a legacy offset.
bool ParseBase64LegacyOffset(const std::string& text, LegacyOffset& out);
// Standard Base64 decoding with the same stopping rule; a trailing group of
// fewer than two characters adds no byte.
std::string DecodeBase64Prefix(const std::string& text);
std::string FormatLegacyOffset(const LegacyOffset& value, int precision);

}  // namespace extra_info
