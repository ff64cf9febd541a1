// What the engine needs to know of an ONNX model before OpenCV reads it: the
// graph's inputs (without the initialisers) with their extents, and its
// outputs, read from the protobuf wire format with bounds checks throughout;
// and whether every tensor's data is as large as its dimensions say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bva::engine {

struct OnnxValue {
  std::string name;
  std::vector<int> shape;  // unknown or symbolic extents are 1
};

struct OnnxGraphInfo {
  std::vector<OnnxValue> inputs;
  std::vector<OnnxValue> outputs;
  int nodes = 0;
};

// False when the bytes are not an ONNX model with a graph of at least one
// node and one output, or when a tensor of the graph (an initialiser, a
// node's constant) holds another number of elements than its dimensions give.
bool ReadOnnxGraphInfo(const std::vector<std::uint8_t>& bytes, OnnxGraphInfo& info);

// Declares the graph input `name` with the given extents, in place: each
// fixed extent of its shape that differs is rewritten. Only extents whose
// new value takes as many bytes on the wire as the old one can be written
// (every length around them stays); false, with the bytes untouched, when
// the input is missing, its shape has another number of extents, or an
// extent cannot be written so.
bool DeclareOnnxInputExtents(std::vector<std::uint8_t>& bytes, const std::string& name, const std::vector<int>& shape);

}  // namespace bva::engine
