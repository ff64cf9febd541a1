// CPU template blender for NV12 frames (blender type 4). A frame is a list of
// two planes, blended one after the other through the CPU kernels: plane 0
// the luma (8-bit, one channel), plane 1 the interleaved chroma (8-bit, two
// channels, half width and height). Outputs are the same two-plane list.
#pragma once

#include "TemplateBlender/TemplateBlenderImpl.h"

namespace cor {

class TemplateBlenderNV12 : public TemplateBlenderImpl {
 public:
  TemplateBlenderNV12() = default;
  ~TemplateBlenderNV12() override = default;

  // Replaces all logo planes: plane 0 the logo's Y, plane 1 its U and V
  // interleaved into one two-channel image, both of the logo's full size and
  // with the same opacity (the fourth channel of a BGRA logo, else 255).
  // Logos of 2 or more than 4 channels are logged and change nothing.
  void setLogoImage(cv::InputArray logo) override;
};

}  // namespace cor
