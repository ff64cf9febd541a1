// The back ends built into the program, in the order of the automatic choice.
// Each GPU back end adds its row to the table in singleImageHdrBackends.cpp.
#pragma once

#include <memory>
#include <vector>

#include "hdr_single_image/singleImageHdrBase.h"

namespace rir::hdr {

struct BackendEntry {
  ComputeType type;
  bool (*available)();    // whether its device answers on this machine
  bool firstVersionOnly;  // builds nothing for the second version
  // The back end for a version, or null when it has none for it.
  std::shared_ptr<singleImageHdrBase> (*make)(int32_t version);
};

const std::vector<BackendEntry>& Backends();
// The entry of a type, or null when none is built.
const BackendEntry* FindBackend(ComputeType type);

}  // namespace rir::hdr
