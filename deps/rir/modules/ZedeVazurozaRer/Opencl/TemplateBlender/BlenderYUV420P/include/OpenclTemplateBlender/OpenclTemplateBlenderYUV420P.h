// OpenCL template blender for planar YUV 4:2:0 frames (blender type 11): a
// frame is a list of three 8-bit one-channel UMat planes (Y, U, V), blended
// plane by plane into a list of three output planes.
#pragma once

#include "OpenclTemplateBlender/OpenclTemplateBlenderImpl.h"

namespace cor {

class OpenclTemplateBlenderYUV420P : public OpenclTemplateBlenderImpl {
 public:
  OpenclTemplateBlenderYUV420P() = default;
  ~OpenclTemplateBlenderYUV420P() override = default;

  // Logo planes 0, 1 and 2: the logo's Y, U and V, each of the logo's full
  // size with the same opacity. Other channel counts keep the earlier logo.
  void setLogoImage(cv::InputArray logo) override;
};

}  // namespace cor
