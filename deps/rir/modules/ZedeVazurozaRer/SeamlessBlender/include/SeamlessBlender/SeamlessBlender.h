// The one class through which the rest of the program uses a seamless
// blender. It is created with a blender type code, which picks the pixel
// format and the back end, and a layout code; it keeps the back end in a shared
// pointer and forwards every operation to it.
//
// Blender type codes (the same integer picks the template blender's variant):
//   0 BGR, 4 NV12, 9 YUV420P, 13 raw on the CPU;
//   1, 5, 10 CUDA (one class, which reads the format from the code);
//   2, 7, 11, 15 OpenCL (BGR, NV12, YUV420P, raw);
//   17 OpenCL 2 shared virtual memory; 18 Vulkan.
// Every other code, and a code whose back end is not part of this build,
// logs "not support blender type" (level V) and leaves the facade without a
// back end. Such a facade never calls into a missing back end: every operation
// logs that there is none and returns −1 (operations whose back-end form has
// no result return 0 after forwarding).
//
// Order of calls (video): construct, setSplitInput, setSeamMode(4),
// setBeltScaleLevel(0), setBlendWidthScale, setPanoramaSize, setLensImageSize,
// setShiftedBeltRange / setSmallestBlendAngle, setBeltImgAccuracyLevel,
// setNoFixedBands, init(offset), initDynamicStitcher(0, 20, "", true, true,
// true, true, 60, 7), then per frame setFrame or blendFrame and the getters.
// Raw photos: construct with 13, init, setSeamMode(4), setBeltScaleLevel(0),
// initDynamicStitcher(...), setRawType, setRawLevel, blendImage(raw, pano).
//
// No lock: the owner calls from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "SeamlessBlender/SeamlessBlenderBase.h"

namespace cor {

// One row of the blender type table.
struct SeamlessBlenderType {
  int code;
  const char* format;     // "BGR", "NV12", "YUV420P", "raw", or the back end's own
  const char* backEnd;    // "CPU", "CUDA", "OpenCL", "OpenCL 2 SVM", "Vulkan"
  const char* className;  // the class the code creates
  // Level-I line written before the back end is created (empty: none).
  const char* announce;
  // Creates the back end; null while that back end is not part of the build.
  std::shared_ptr<SeamlessBlenderBase> (*make)();
};

class SeamlessBlender {
 public:
  SeamlessBlender(int blenderType, int layoutCode);
  ~SeamlessBlender();
  SeamlessBlender(const SeamlessBlender&) = delete;
  SeamlessBlender& operator=(const SeamlessBlender&) = delete;

  // The row of a code, or null for a code outside the table.
  static const SeamlessBlenderType* typeOf(int code);
  // Whether a CUDA device is usable (makes the first usable one current), and
  // whether an OpenCL context of GPU type can be created. Both only advise.
  static bool isCudaAvailable();
  static bool isOpenclAvailable();

  bool hasBackEnd() const { return static_cast<bool>(backEnd_); }
  const std::shared_ptr<SeamlessBlenderBase>& backEnd() const { return backEnd_; }
  int blenderType() const { return blenderType_; }
  int layoutCode() const { return layoutCode_; }

  // Not forwarded: the belt range switch (true also sets −290..110 degrees;
  // false leaves the angles) and the working belt size.
  int setShiftedBeltRange(bool shifted);
  int getBeltSize(int& width, int& height);
  // The render model's drone flag: stored for the owner, not read by any
  // back end. 0.
  int setDroneFlag(int flag);
  int droneFlag() const { return droneFlag_; }

  // Forwarded.
  int setBeltScaleLevel(int level);
  int setTemplateMode(int mode);
  int setBlendWidth(float degrees);
  int setBlendWidthScale(float factor);
  int setColorAdjust(bool flag);
  int setStaticColorAdjust(int value);
  int setTemplateFlag(bool flag);
  int setLogoImage(cv::InputArray logo);
  int setRawType(int code);
  int setRawLevel(int value);
  int setCl2SvmParams(const rir::oclGlShareInfo& share);
  // 0, or −1 when the back end refused the offset or its set-up failed.
  int init(const std::string& offset);
  // 0, or −1 when the back end did not set its dynamic stitcher up (no init
  // yet, the stitcher refused the belt, no dynamic stitcher in the back end).
  int initDynamicStitcher(int a, int b, const std::string& text, bool f0, bool f1, bool f2,
                          bool f3, int c, int d);
  int resetDynamicStitcher();
  int setRotationMatrix(cv::InputArray rotation);
  int setSeamMode(int mode);
  int setSpareValue(const uint32_t& value);
  int setPanoramaSize(int width, int height);
  int setLensImageSize(int width, int height);
  int setBeltImgAccuracyLevel(int level);
  int setSplitInput(int layout);
  int setFisheye2SphereMap(cv::InputArray map);
  int setFisheye2SphereMapForSteadix(cv::InputArray map);
  int setTemplateAlpha(cv::InputArrayOfArrays alphas);
  int takePendingIndex();
  int setSmallestBlendAngle(float angle);
  int setNoFixedBands(bool flag);
  int setCudaAsBlenderFlag(int flag);
  int calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int a, int b);
  int getLeftAlpha(cv::OutputArray alpha);
  int getRightAlpha(cv::OutputArray alpha);
  int getLeftTemplateAlpha(cv::OutputArray alpha, int mode);
  int getRightTemplateAlpha(cv::OutputArray alpha, int mode);
  int getAlphaIndex();
  int getLeftMap(cv::OutputArray map);
  int getRightMap(cv::OutputArray map);
  int getLeftMap(cv::OutputArray map, int mode);
  int getRightMap(cv::OutputArray map, int mode);
  int getFish2SphereMap(cv::OutputArray map);
  int getSphere2LineMap(cv::OutputArray left, cv::OutputArray right);
  int getLine2SphereMap(cv::OutputArray map);
  int getFlow(cv::OutputArray first, cv::OutputArray second);
  int setSpareFlag();
  int updateFisheye2SphereMapUsingLastFlow();
  int setImage(cv::InputArray images, bool flag);
  int setImage(cv::InputArray left, cv::InputArray right, bool flag);
  int setImage(cv::InputArray images);
  int blendImage(cv::InputArray images, cv::OutputArray panorama, bool flag);
  int blendImage(cv::InputArray left, cv::InputArray right, cv::OutputArray panorama, bool flag);
  int blendImage(cv::InputArray images, cv::OutputArray panorama);
  int blendImageWithNotSetImage(cv::InputArray images, cv::OutputArray panorama);
  int blendFrame(cv::InputArray images, cv::OutputArray panorama);
  int blendFrame(cv::InputArray left, cv::InputArray right, cv::OutputArray panorama);
  int setFrame(cv::InputArray images);
  // One matrix: the same as the input-array form (cv::Mat would otherwise
  // also convert to the two list forms below).
  int setFrame(const cv::Mat& images);
  int setFrame(cv::InputArray left, cv::InputArray right);
  int setFrame(const std::vector<ClImageSource>& sources);
  // Per lens, the planes of that lens's frame (copied).
  int setFrame(std::vector<std::vector<cv::Mat>> frames);
  int calcFisheyeColorAdjustMap(cv::OutputArray gain, int width, int height);

 private:
  // Logs that the facade has no back end for `operation`; false then.
  bool ready(const char* operation) const;

  std::shared_ptr<SeamlessBlenderBase> backEnd_;
  int blenderType_ = 0;
  int layoutCode_ = 0;
  int droneFlag_ = 0;
};

}  // namespace cor
