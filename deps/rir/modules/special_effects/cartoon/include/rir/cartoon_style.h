// The cartoon style: flattened colours (colour smoothing at a fifth of the
// size, luma quantised to six levels), dark outlines from a
// difference-of-Gaussians detector smoothed along the image structure by line
// integral convolution, and a cool colour look through a 16 x 16 x 16 table.
//
// rir::CartoonStyle picks a back end at `open` (Vulkan where a device
// answers, else the CPU) and initialises it with the size of the first frame;
// a failed initialisation is tried again with the next frame. Both back ends
// deliver frame k two calls after it went in: -20 while the pipeline fills, 0
// with a frame, and at the end of a stream empty frames drain it until -21.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir {

class CartoonStyleBase;

class CartoonStyle {
 public:
  // The compute types to try, in order: Vulkan (7) where a device answers
  // and the back end is built, then the CPU (1).
  static std::vector<int32_t> GetComputeTypes();

  // 0 (auto) takes the first of GetComputeTypes; a type without a back end
  // gives -3. A second open keeps the first back end.
  Status open(int32_t computeType);
  // One frame in `pixel format`; `out` receives a stylised frame of an
  // earlier input. -11 before open; -21 for an empty frame before the first.
  Status CartoonFrame(cv::Mat in, cv::Mat* out);

  // Valid after a successful open, before the first frame.
  void setPixelFormat(int32_t format);
  int32_t getPixelFormat() const;

  int32_t computeType() const { return computeType_; }
  const std::shared_ptr<CartoonStyleBase>& backend() const { return backend_; }

 private:
  std::shared_ptr<CartoonStyleBase> backend_;
  bool initialized_ = false;
  int32_t computeType_ = 0;
};

}  // namespace rir
