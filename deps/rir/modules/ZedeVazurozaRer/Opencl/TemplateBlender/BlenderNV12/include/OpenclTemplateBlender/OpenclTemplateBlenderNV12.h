// OpenCL template blender for NV12 frames (blender type 7): a frame is a list
// of two UMat planes, the luma (8-bit, one channel) and the interleaved
// chroma (8-bit, two channels), blended plane by plane into a list of two
// output planes.
#pragma once

#include "OpenclTemplateBlender/OpenclTemplateBlenderImpl.h"

namespace cor {

class OpenclTemplateBlenderNV12 : public OpenclTemplateBlenderImpl {
 public:
  OpenclTemplateBlenderNV12() = default;
  ~OpenclTemplateBlenderNV12() override = default;

  // Logo planes: 0 the logo's Y, 1 its U and V interleaved, both of the logo's
  // full size with the same opacity. Logos of 2 or more than 4 channels are
  // logged and keep the earlier logo.
  void setLogoImage(cv::InputArray logo) override;
};

}  // namespace cor
