// OpenCL template blender for raw Bayer frames (blender type 15): a 16-bit
// single-channel UMat with lens 0 in its upper and lens 1 in its lower half
// becomes a raw Bayer panorama of the same pattern in the caller's UMat.
//
// Road of the two-argument blendImage, on the device: the halves are put side
// by side, RCD demosaics into 16-bit BGR, the blend writes a 16-bit BGR
// panorama of the output's size, and that is mosaiced back into the caller's
// CV_16UC1 output. No logo planes.
#pragma once

#include <cstdint>
#include <memory>

#include "OpenclTemplateBlender/OpenclTemplateBlenderImpl.h"
#include "isp/demosaic.h"

namespace cor {

class OpenclTemplateBlenderRaw : public OpenclTemplateBlenderImpl {
 public:
  OpenclTemplateBlenderRaw() = default;
  ~OpenclTemplateBlenderRaw() override;

  // As the CPU twin: both re-create an existing demosaic object with the new
  // values.
  void setRawType(int type) override;
  // White level of the samples; 0 (the default) demosaics with 65535.
  void setDemosaicParam(uint16_t value) override;
  using OpenclTemplateBlenderImpl::blendImage;
  // Frame: CV_16UC1 UMat of at least two rows (a last odd row unused);
  // output: CV_16UC1 UMat of the panorama size, allocated by the caller. 0
  // when written; −1 (output untouched) for other inputs or when the blend
  // writes nothing.
  int blendImage(cv::InputArray frame, cv::OutputArray out) override;

  int32_t rawType = 2;
  uint16_t demosaicParam = 0;
  // Made by the first raw blend and kept.
  std::shared_ptr<rir::isp::Demosaic> demosaic;

 private:
  void createDemosaic();
};

}  // namespace cor
