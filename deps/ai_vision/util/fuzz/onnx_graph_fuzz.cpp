// The reader of ONNX model files' graph fields on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "onnx_graph_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  bva::engine::OnnxGraphInfo info;
  bva::engine::ReadOnnxGraphInfo(bytes, info);
  return 0;
}
