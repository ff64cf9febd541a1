// Host copies of output tensors and their text dump.
#include "bva/util/feature_map.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>

namespace bva {

// Copies an output tensor into host memory that the map owns, so later runs do not change it, and
// lays its extents and strides out as batch, channel, height and width. CopyToMatRow and
// DumpFeatureMap read through the map's accessors, into a matrix row or a text file.
MNNFeatureMap::MNNFeatureMap(const engine::Tensor* tensor) {
  static const float kNothing = 0.f;
  // Keeps the pointer readable when the tensor is refused below.
  data = &kNothing;
  if (!tensor || tensor->dimensions() > 4 || tensor->dimensions() == 0) return;
  // Our engine's outputs are NCHW or NHWC; a packed tensor is read as NCHW.
  const engine::DimensionType type =
      tensor->getDimensionType() == engine::NC4HW4 ? engine::NCHW : tensor->getDimensionType();
  hostTensor = std::make_unique<engine::Tensor>(tensor, type);
  tensor->copyToHostTensor(hostTensor.get());
  data = hostTensor->host<float>();
  const std::vector<int>& shape = hostTensor->shape();
  const std::vector<int> steps = hostTensor->strides();
  count = 1;
  for (int e : shape) count *= e;
  int ext[4] = {1, 1, 1, 1};
  int str[4] = {1, 1, 1, 1};
  // Shorter shapes are aligned to the right and padded with 1 in front. NCHW {1, 10} becomes {1,
  // 1, 1, 10}, so height is 1 and width 10; the same shape in NHWC gives width 1 and channel 10.
  const int offset = 4 - static_cast<int>(shape.size());
  for (std::size_t i = 0; i < shape.size(); ++i) {
    ext[offset + static_cast<int>(i)] = shape[i];
    str[offset + static_cast<int>(i)] = steps[i];
  }
  if (type == engine::NHWC) {
    batch = ext[0], height = ext[1], width = ext[2], channel = ext[3];
    batchStride = str[0], heightStride = str[1], widthStride = str[2], channelStride = str[3];
  } else {
    batch = ext[0], channel = ext[1], height = ext[2], width = ext[3];
    batchStride = str[0], channelStride = str[1], heightStride = str[2], widthStride = str[3];
  }
}

MNNFeatureMap::~MNNFeatureMap() = default;

int CopyToMatRow(const FeatureMap& map, int row, cv::Mat& matrix) {
  // The row must match the map's count exactly, since the copy below writes that many floats.
  if (matrix.cols != map.GetCount()) return 16;
  std::memcpy(matrix.ptr<float>(row), map.GetData(), static_cast<std::size_t>(map.GetCount()) * sizeof(float));
  return 0;
}

void DumpFeatureMap(const FeatureMap& map, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    std::cout << "failed to open file:" << path << std::endl;
    return;
  }
  out << std::fixed << std::setprecision(5);
  for (int c = 0; c < map.GetChannel(); ++c) {
    out << "[channel: " << c << "]\n";
    for (int r = 0; r < map.GetHeight(); ++r) {
      out << "[row: " << r << "]\n";
      // Just batch 0 is written.
      for (int x = 0; x < map.GetWidth(); ++x) out << map.At(0, c, r, x) << "  ";
      out << "\n";
    }
    out << "\n";
  }
}

}  // namespace bva
