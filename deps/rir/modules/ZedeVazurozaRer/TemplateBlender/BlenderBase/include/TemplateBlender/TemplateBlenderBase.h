// The template blender interface: the set-up values every back end shares, the
// lens geometry read from the camera's offset text, the stop flag, and a
// default for every operation (most only log that they are not supported).
//
// Order of use: construct, set the values (setBlenderType, setBlendMode,
// setTemplateSize, setBlendWidth, setMapsUnfolded, setColorAdjust,
// setColorAdjustMode, setSeamFinderEnabled), init with the offset text, then
// optionally replace maps, weights, rotation and logo, then blend frame after
// frame. requestStop is final for the object.
//
// Blends answer 0 when they wrote the output, −1 when they wrote nothing (an
// unsupported case, a wrong input, an object that is not initialised).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"

namespace cor {

class TemplateBlenderBase {
 public:
  TemplateBlenderBase() = default;
  virtual ~TemplateBlenderBase() = default;
  TemplateBlenderBase(const TemplateBlenderBase&) = delete;
  TemplateBlenderBase& operator=(const TemplateBlenderBase&) = delete;

  // Parses the offset text into the lens lists. Returns false (and leaves the
  // lists as they were) when cor::LensOffset rejects the text.
  virtual bool parseOffset(const std::string& text);
  virtual void setBlendWidth(float width) { blendWidth = width; }
  virtual void setBlenderType(int type) { blenderType = type; }
  virtual void setMapsUnfolded(int unfolded) { mapsUnfolded = unfolded; }
  virtual void setBlendMode(int mode) { blendMode = mode; }
  virtual void setSeamFinderEnabled(bool enabled) { seamFinderEnabled = enabled; }
  // Kept for blender types 0 to 3 and 13 to 16; any other type stores false.
  virtual void setColorAdjust(bool enabled);
  virtual void setColorAdjustMode(int mode) { colorAdjustMode = mode; }
  virtual void setAuxFloat(float& value) { auxFloat = value; }
  virtual void setOutputLayout(int layout) { outputLayout = layout; }
  virtual void setAuxInt(int value) { auxInt = value; }
  virtual void setTemplateSize(int width, int height) {
    templateWidth = width;
    templateHeight = height;
  }
  virtual void setRotationMatrix(cv::InputArray rotation) = 0;
  virtual void setLogoImage(cv::InputArray) {}
  virtual void setRawType(int) {}
  virtual void setDemosaicParam(uint16_t) {}
  virtual void getGainMap(cv::OutputArray) {}
  virtual void getLeftGainMap(cv::OutputArray) {}
  virtual void getRightGainMap(cv::OutputArray) {}
  virtual void init(const std::string& offset) = 0;
  virtual void setAlpha(cv::InputArrayOfArrays weights);
  virtual void setFisheye2SphereMap(cv::InputArray maps);
  virtual void setFisheye2SphereMapForSteadix(cv::InputArray maps);
  virtual void setCudaAsBlenderFlag(int flag);
  // Sets the stop flag to −1 (atomic exchange) and returns its previous value.
  // Every row task ends before its next row; nothing clears the flag again.
  virtual int requestStop() { return stopFlag.exchange(-1); }
  virtual int blendImage(cv::InputArray first, cv::InputArray second, cv::OutputArray out);
  virtual int blendImage(cv::InputArray frame, cv::OutputArray out);
  virtual void getLeftAlpha(cv::OutputArray out);
  virtual void getRightAlpha(cv::OutputArray out);
  virtual void getLeftMap(cv::OutputArray out);
  virtual void getRightMap(cv::OutputArray out);
  virtual void calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int a, int b);
  virtual void beforeInit() {}
  virtual void afterInit() {}

  // (level, level, level, 0) for whiteLevelCode: 0 → 255, 1 → 1023, 2 → 4095,
  // 3 → 16383 and 4 → 65535 (both with a warning), other codes 255.
  cv::Scalar getMaxVal(int unused) const;

  // The lens field of view table (low byte of the lens type), degrees.
  static float lensFovOfType(int lensType);

  bool seamFinderEnabled = false;
  bool colorAdjustEnabled = false;
  bool alternativeWeights = false;
  int32_t outputLayout = 0;
  int32_t blendMode = 0;
  int32_t blenderType = 4;
  int32_t whiteLevelCode = 0;
  int32_t mapsUnfolded = 0;
  int32_t colorAdjustMode = 0;
  LensOffset lensOffset;
  std::string offsetText;
  std::vector<int32_t> lensTypes;
  std::vector<float> lensFov;
  std::vector<float> lensCenterX, lensCenterY, lensRadius;
  std::vector<float> lensEuler0, lensEuler1, lensEuler2;
  std::vector<int32_t> lensImageWidths, lensImageHeights;
  int32_t offsetSubtype = 0;
  int32_t templateWidth = 800;
  int32_t templateHeight = 400;
  int32_t auxInt = 256;
  int32_t lensCount = 0;
  float blendWidth = 10.0f;
  float blendAngleCap = 2.0f;
  float auxFloat = 5.0f;
  std::atomic<int32_t> stopFlag{0};
};

}  // namespace cor
