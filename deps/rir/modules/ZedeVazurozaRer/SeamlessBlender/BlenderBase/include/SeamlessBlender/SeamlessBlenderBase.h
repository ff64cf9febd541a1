// The interface of every seamless blender back end, and the state they share:
// the camera offset and its per-lens values, the panorama size, the belt (the
// image of the overlap band along the seam), the blend width, mode switches and
// a worker pool of 20 threads for the CPU row-band jobs.
//
// Most operations have a default body that writes one line at level I saying
// that the back end does not support it and returns (nothing, 0 or −1, as each
// declaration says); a back end overrides what it supports. The setters of the
// common state are real and shared by every back end. Nothing is thrown.
//
// Calls come from one thread at a time (the owner of the facade); the back
// ends wait for their own jobs before they return. Setters take effect at the
// next init, except what is read per frame (seam mode, belt sizes, flags).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"
#include "knifebase/ThreadPool.h"
#include "rir/ocl_session.h"

namespace cor {

struct SeamGeometry;

// One source image of the OpenCL 2 blender's mapping kernel: kind 0 is an
// OpenGL texture owned by the caller (the image is made from it and released
// with the entry), kind 1 an image owned by the blender.
struct ClImageSource {
  int32_t kind = 0;
  uint32_t glTexture = 0;
  uint32_t glTarget = 0;  // GL_TEXTURE_2D (0xDE1) from the render engine
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  cl_mem clImage = nullptr;
  std::shared_ptr<void> owner;

  ClImageSource() = default;
  // A copy of a kind-0 entry holds its own reference on the image, so every
  // copy's release is balanced.
  ClImageSource(const ClImageSource& other);
  ClImageSource& operator=(const ClImageSource& other);
  ClImageSource(ClImageSource&& other) noexcept;
  ClImageSource& operator=(ClImageSource&& other) noexcept;
  ~ClImageSource();

 private:
  void retain();
  void release();
};

class SeamlessBlenderBase {
 public:
  // The texts of the default bodies.
  enum class NotSupported {
    Function,         // "not supported function"
    FunctionNamed,    // "not supported function:" + qualified name
    BlendImageType,   // "not supported blendImage type"
    BlendFrameType,   // "not supported blendFrame type"
    Plain,            // "not supported"
  };
  static void logNotSupported(NotSupported kind, const char* qualifiedName = nullptr);

  SeamlessBlenderBase();
  virtual ~SeamlessBlenderBase();
  SeamlessBlenderBase(const SeamlessBlenderBase&) = delete;
  SeamlessBlenderBase& operator=(const SeamlessBlenderBase&) = delete;

  // Parses the offset and copies its lens types, circles, image sizes and
  // lens count. False when the text does not parse (what the parser left is
  // kept).
  virtual bool setOffset(const std::string& text);
  virtual void setBeltScaleLevel(int level);
  virtual void setBlendWidth(float degrees);
  virtual void setLayoutCode(int code);
  virtual void setBlenderType(int code);
  virtual void setSplitInput(int layout);
  virtual void setNoFixedBands(bool flag);
  virtual void setCl2SvmParams(const rir::oclGlShareInfo& share);
  virtual void setRawType(int code);
  virtual void setRawLevel(int value);
  virtual void setBlendWidthScale(float factor);
  virtual void setTemplateFlag(bool flag);
  virtual void setColorAdjust(bool flag);
  virtual void setStaticColorAdjust(int value);
  virtual void setSpareValue(const uint32_t& value);
  virtual void setTemplateMode(int mode);
  virtual void setSeamMode(int mode);
  virtual void setPanoramaSize(int width, int height);
  virtual void setBeltImgAccuracyLevel(int level);
  virtual void setCudaAsBlenderFlag(int flag);
  virtual int takePendingIndex();
  virtual void setFisheye2SphereMap(cv::InputArray map);
  virtual void setFisheye2SphereMapForSteadix(cv::InputArray map);
  virtual void setTemplateAlpha(cv::InputArrayOfArrays alphas);
  virtual void setSmallestBlendAngle(float angle);
  virtual void setLogoImage(cv::InputArray logo);
  virtual void setRotationMatrix(cv::InputArray rotation) = 0;
  virtual int init(const std::string& offset) = 0;
  virtual void initDynamicStitcher(int a, int b, const std::string& text, bool f0, bool f1,
                                   bool f2, bool f3, int c, int d);
  // Whether the last initDynamicStitcher set the stitcher up (false before
  // one, after a refusal and on back ends without a dynamic stitcher).
  virtual bool dynamicStitcherReady() const { return false; }
  virtual void resetDynamicStitcher();
  virtual void setLensImageSize(int width, int height);
  virtual void updateFisheye2SphereMapUsingLastFlow();

  virtual int blendImageWithNotSetImage(cv::InputArray images, cv::OutputArray panorama);
  virtual int blendImage(std::vector<cv::Mat> images);
  virtual int blendImage(cv::InputArray left, cv::InputArray right, cv::OutputArray panorama,
                         bool flag);
  virtual int blendImage(cv::InputArray images, cv::OutputArray panorama, bool flag);
  virtual int blendImage(cv::InputArray images, cv::OutputArray panorama);
  // Per lens, the planes of that lens's frame.
  virtual int blendFrame(std::vector<std::vector<cv::Mat>> frames);
  virtual int blendFrame(cv::InputArray left, cv::InputArray right, cv::OutputArray panorama);
  virtual int blendFrame(cv::InputArray images, cv::OutputArray panorama);
  virtual int setImage(cv::InputArray left, cv::InputArray right, bool flag);
  virtual int setImage(cv::InputArray images, bool flag);
  virtual int setImage(cv::InputArray images);
  virtual int setFrame(const std::vector<ClImageSource>& sources);
  virtual int setFrame(std::vector<std::vector<cv::Mat>> frames);
  virtual int setFrame(cv::InputArray left, cv::InputArray right);
  virtual int setFrame(cv::InputArray images);

  virtual void getLeftAlpha(cv::OutputArray alpha);
  virtual void getRightAlpha(cv::OutputArray alpha);
  virtual void getLeftMap(cv::OutputArray map, int mode);
  virtual void getLeftMap(cv::OutputArray map);
  virtual void getRightMap(cv::OutputArray map, int mode);
  virtual void getRightMap(cv::OutputArray map);
  virtual void getFish2SphereMap(cv::OutputArray map);
  virtual void getLeftTemplateAlpha(cv::OutputArray alpha, int mode);
  virtual void getRightTemplateAlpha(cv::OutputArray alpha, int mode);
  virtual int getAlphaIndex();
  virtual void getSphere2LineMap(cv::OutputArray left, cv::OutputArray right);
  virtual void getLine2SphereMap(cv::OutputArray map);
  virtual void getFlow(cv::OutputArray first, cv::OutputArray second);
  virtual void calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int a, int b);
  virtual void calcFisheyeColorAdjustMap(cv::OutputArray gain, int width, int height);
  virtual void setSpareFlag();
  virtual void createTemplateBlender();
  virtual void onInitDone();

  // The seam geometry of the current settings (seam_maps.h).
  SeamGeometry seamGeometry() const;

  // The facade's belt-range switch: −290..110 degrees instead of −200..200.
  void setShiftedBeltRange(bool shifted);

  // Read-back of the common state (for the facade and tests).
  int beltWidth() const { return beltWidth_; }
  int beltHeight() const { return beltHeight_; }
  int fullBeltWidth() const { return fullBeltWidth_; }
  int fullBeltHeight() const { return fullBeltHeight_; }
  int lensCount() const { return lensCount_; }
  int blenderType() const { return blenderType_; }
  bool colorAdjust() const { return colorAdjust_; }
  float blendWidthScale() const { return blendWidthScale_; }
  const std::vector<int>& inputImageWidths() const { return inputImageWidths_; }
  const std::vector<int>& inputImageHeights() const { return inputImageHeights_; }
  const std::vector<int>& lensTypes() const { return lensTypes_; }

 protected:
  int templateMode_ = 0;
  int layoutCode_ = 0;
  int blenderType_ = 4;
  int beltScaleLevel_ = 0;
  int inputLayout_ = 0;
  bool noFixedBands_ = false;
  bool shiftedBeltRange_ = false;
  int staticColorAdjust_ = 0;
  std::string offsetText_;
  LensOffset lensOffset_;
  std::vector<int> lensTypes_;
  std::vector<float> lensCenterX_, lensCenterY_, lensRadius_;
  std::vector<int> lensImageWidths_, lensImageHeights_;
  std::vector<int> inputImageWidths_, inputImageHeights_;
  float blendWidthScale_ = 1.0f;
  int panoramaWidth_ = 800;
  int panoramaHeight_ = 400;
  int lensCount_ = 0;
  int beltWidth_ = 180;
  int beltHeight_ = 3240;
  int fullBeltWidth_ = 180;
  int fullBeltHeight_ = 3240;
  float blendWidth_ = 16.0f;
  float bottomBlendWidth_ = 2.0f;
  float beltStartAngle_ = -200.0f;
  float beltEndAngle_ = 200.0f;
  bool spareFlag_ = true;
  int seamMode_ = 0;
  uint32_t spareValue_ = 0x40000000u;  // the bit pattern of 2.0f
  bool templateFlag_ = false;
  bool colorAdjust_ = false;
  std::atomic<int> pendingIndex_{0};
  // Last member: destroyed (stopped and joined) before everything above.
  ThreadPool workerPool_;
};

}  // namespace cor
