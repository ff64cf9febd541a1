// Metadata blocks stored as JSON text (version 2 trailers).
#pragma once

#include "extra_info/metadata.h"

namespace extra_info {

class CppJsonSerializer : public MetadataSerializer {
 public:
  // Malformed text, a root that is not an object, or a member of the wrong
  // type returns false and leaves the map unchanged.
  bool Deserialize(const std::string& block, MetadataValueMap& values) override;
  bool Serialize(std::string& out, const MetadataValueMap& values) override;
  bool DebugStringOfBuffer(const std::string& block, std::string& out) override;
};

}  // namespace extra_info
