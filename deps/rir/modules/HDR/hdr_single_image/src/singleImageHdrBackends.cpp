#include "singleImageHdrBackends.h"

#include "singleImageHdrCpu.h"

namespace rir::hdr {

namespace {

bool always() { return true; }

std::shared_ptr<singleImageHdrBase> makeCpu(int32_t version) {
  return std::make_shared<singleImageHdrCpu>(version);
}

}  // namespace

const std::vector<BackendEntry>& Backends() {
  // Vulkan first (both versions), then CUDA and OpenCL (first version only),
  // then the CPU, which is always there and always last.
  static const std::vector<BackendEntry> table = {
      {kComputeCpu, &always, false, &makeCpu},
  };
  return table;
}

const BackendEntry* FindBackend(ComputeType type) {
  for (const BackendEntry& e : Backends()) {
    if (e.type == type) return &e;
  }
  return nullptr;
}

}  // namespace rir::hdr
