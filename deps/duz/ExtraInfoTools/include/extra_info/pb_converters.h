// Correspondence between metadata keys and fields of ExtraMetadata.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "cor_camera_proto/src/extra_info.pb.h"
#include "extra_info/metadata.h"

namespace extra_info {

using PbReadConverter = std::function<void(const corvana::messages::ExtraMetadata&, MetadataValueMap&)>;
using PbWriteConverter = std::function<void(const MetadataValue&, corvana::messages::ExtraMetadata&)>;
using PbConverterTable = std::map<std::string, std::pair<PbReadConverter, PbWriteConverter>>;

// The process-wide table (filled by RegisterPbConverters).
PbConverterTable& GetPbConverterTable();
// Inserts without replacing an existing entry.
void AddPbConverter(const std::string& key, PbReadConverter read, PbWriteConverter write);
// Adds the 54 converters (every key but "euler_enable").
void RegisterPbConverters();

// Clears, in a message, the fields that the key's read converter carries
// into the map (used to keep the fields no key carries when a block is
// written back). No-op for unknown keys.
void ClearPbFieldsOfKey(const std::string& key, corvana::messages::ExtraMetadata& message);

}  // namespace extra_info
