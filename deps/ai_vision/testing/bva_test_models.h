// Test helpers of the vision library: the folder of the generated fixture
// models and their float files.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bva/util/mnn_pipeline.h"

namespace bva::testing {

inline std::string ModelDir() {
  const char* dir = std::getenv("BVA_MODELS");
  return dir ? dir : "";
}

inline std::string ModelPath(const std::string& name) { return ModelDir() + "/" + name; }

// The float32 values of a file the generator wrote (read with ReadBinary).
inline std::vector<float> ReadFloats(const std::string& path, std::size_t count) {
  std::vector<float> v(count);
  if (util::ReadBinary(path, v.data(), static_cast<int>(count)) != 0) v.clear();
  return v;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace bva::testing
