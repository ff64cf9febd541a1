// Host views of network outputs: a copy of one output tensor that answers
// element reads by (batch, channel, row, column) in any memory order.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "bva/util/engine.h"

namespace bva {

class FeatureMap {
 public:
  virtual ~FeatureMap() = default;
  virtual int GetChannel() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual int GetCount() const = 0;
  virtual const float* GetData() const = 0;
  virtual float At(int n, int c, int h, int w) const = 0;
};

// A copy of an output made at construction; it stays valid after the session
// runs again. A tensor of more than four dimensions (or none) gives an empty
// map: count and extents 0.
class MNNFeatureMap : public FeatureMap {
 public:
  explicit MNNFeatureMap(const engine::Tensor* tensor);
  ~MNNFeatureMap() override;

  int GetChannel() const override { return channel; }
  int GetWidth() const override { return width; }
  int GetHeight() const override { return height; }
  int GetCount() const override { return count; }
  const float* GetData() const override { return data; }
  float At(int n, int c, int h, int w) const override {
    return data[n * batchStride + c * channelStride + h * heightStride + w * widthStride];
  }

 private:
  std::unique_ptr<engine::Tensor> hostTensor;
  const float* data = nullptr;
  int batch = 0, channel = 0, height = 0, width = 0;
  int batchStride = 0, channelStride = 0, heightStride = 0, widthStride = 0;
  int count = 0;
};

// 0, or 16 when the matrix's column count is not the map's count (nothing
// copied).
int CopyToMatRow(const FeatureMap& map, int row, cv::Mat& matrix);
void DumpFeatureMap(const FeatureMap& map, const std::string& path);

}  // namespace bva
