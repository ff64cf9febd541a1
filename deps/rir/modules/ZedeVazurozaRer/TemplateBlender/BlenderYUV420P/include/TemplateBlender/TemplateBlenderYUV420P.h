// CPU template blender for planar YUV 4:2:0 frames (blender type 9). A frame
// is a list of three 8-bit one-channel planes, Y then U then V (chroma at
// half width and height), blended one after the other through the CPU
// kernels into a three-plane output list.
#pragma once

#include "TemplateBlender/TemplateBlenderImpl.h"

namespace cor {

class TemplateBlenderYUV420P : public TemplateBlenderImpl {
 public:
  TemplateBlenderYUV420P() = default;
  ~TemplateBlenderYUV420P() override = default;

  // Replaces all logo planes: Y, U and V of the logo, each of the logo's full
  // size and with the same opacity (the fourth channel of a BGRA logo, else
  // 255). Logos of 2 or more than 4 channels are logged and change nothing.
  void setLogoImage(cv::InputArray logo) override;
};

}  // namespace cor
