// The entry of the template blender: chooses one implementation of
// cor::TemplateBlenderBase by the blender type code, owns it and forwards every
// operation to it; and two device probes that need no facade object.
//
// Blender type codes:
//   0 CPU BGR, 4 CPU NV12, 9 CPU YUV 4:2:0 planar, 13 CPU raw Bayer
//   1, 5, 10 CUDA (one class for BGR, NV12, YUV 4:2:0)    (builds only with CUDA)
//   2, 7, 11 OpenCL BGR, NV12, YUV 4:2:0
//   15 OpenCL raw Bayer
// Every other code (and a code whose class this build lacks) builds nothing:
// the constructor logs "not support blender type", and so does every forwarder,
// which then has no effect (the blends answer −1, the getters leave their
// output alone).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "TemplateBlender/TemplateBlenderBase.h"

namespace cor {

class TemplateBlender {
 public:
  TemplateBlender(int blenderType, int blendMode);
  ~TemplateBlender();
  TemplateBlender(const TemplateBlender&) = delete;
  TemplateBlender& operator=(const TemplateBlender&) = delete;

  // A CUDA device with compute capability 1 or later answers (the first one
  // found is logged and made current).
  static bool isCudaAvailable();
  // OpenCV's OpenCL layer gives a context of GPU devices (each logged).
  static bool isOpenclAvailable();
  // The first device index below `count` whose compute capability major
  // number `major` reads as at least 1 (false from `major`: unreadable); −1
  // when none does.
  static int firstUsableCudaDevice(int count, const std::function<bool(int, int&)>& major);

  // Runs the implementation's set-up. False when the offset text is rejected
  // or names no lens, when the implementation built no template from it (it
  // is handed the text in any case and logs its own messages), or when there
  // is no implementation.
  bool init(const std::string& offset);
  void setRotationMatrix(cv::InputArray rotation);
  void setAlpha(cv::InputArrayOfArrays weights);
  void setBlendWidth(float width);
  void setOutputLayout(int layout);
  void setLogoImage(cv::InputArray logo);
  void setColorAdjust(bool enabled);
  void setColorAdjustMode(int mode);
  void setAuxFloat(float& value);
  void setTemplateSize(int width, int height);
  void setMapsUnfolded(int unfolded);
  void setRawType(int type);
  void setDemosaicParam(uint16_t value);
  void setFisheye2SphereMap(cv::InputArray maps);
  void setFisheye2SphereMapForSteadix(cv::InputArray maps);
  void setCudaAsBlenderFlag(int flag);
  void setAlternativeWeights(bool enabled);
  void requestStop();
  int blendImage(cv::InputArray frame, cv::OutputArray out);
  int blendImage(cv::InputArray first, cv::InputArray second, cv::OutputArray out);
  void getLeftAlpha(cv::OutputArray out);
  void getRightAlpha(cv::OutputArray out);
  void getLeftMap(cv::OutputArray out);
  void getRightMap(cv::OutputArray out);
  void getLeftGainMap(cv::OutputArray out);
  void getRightGainMap(cv::OutputArray out);
  void calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int a, int b);

  // The implementation (empty for a refused code) and the two codes given.
  const std::shared_ptr<TemplateBlenderBase>& implementation() const { return impl; }
  int type() const { return blenderType; }
  int mode() const { return blendMode; }

 private:
  // The implementation, or nullptr after logging "not support blender type".
  TemplateBlenderBase* target() const;

  std::shared_ptr<TemplateBlenderBase> impl;
  int32_t blenderType = 0;
  int32_t blendMode = 0;
};

}  // namespace cor
