// Dense inverse-search optical flow with a masked entry.
//
// The interface, parameters and presets are OpenCV's cv::DISOpticalFlow. The
// added calc(I0, I1, flow, mask) pulls each pyramid level's flow back toward
// the initial flow (passed in `flow`) wherever the mask is zero:
// u = 0.98·initial + 0.02·computed there, the computed flow unchanged where
// the mask is non-zero. It works one level deeper than the plain calc.
//
// Inputs: 8-bit single-channel, continuous, equal size. `flow` serves as
// initial flow when it has I0's size and two float channels; otherwise the
// plain calc creates it. Requests outside the supported range (patch size
// above 16 or below 1, stride below 1 or above the patch size, negative finest
// scale, coarsest scale above 9, a processed level with a side below the patch
// size, a masked calc without an 8-bit I0-sized mask or without an initial
// flow) are refused with a cv::Exception before anything is computed.
//
// One object serves one caller at a time; with spatial propagation the result
// does not depend on the thread count.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

namespace cv {
namespace corOptflow {

class DISOpticalFlow : public cv::DenseOpticalFlow {
 public:
  enum { PRESET_ULTRAFAST = 0, PRESET_FAST = 1, PRESET_MEDIUM = 2 };

  using cv::DenseOpticalFlow::calc;
  virtual void calc(InputArray I0, InputArray I1, InputOutputArray flow, InputArray mask) = 0;

  virtual int getFinestScale() const = 0;
  virtual void setFinestScale(int val) = 0;
  virtual int getPatchSize() const = 0;
  virtual void setPatchSize(int val) = 0;
  virtual int getPatchStride() const = 0;
  virtual void setPatchStride(int val) = 0;
  virtual int getGradientDescentIterations() const = 0;
  virtual void setGradientDescentIterations(int val) = 0;
  virtual int getVariationalRefinementIterations() const = 0;
  virtual void setVariationalRefinementIterations(int val) = 0;
  virtual float getVariationalRefinementAlpha() const = 0;
  virtual void setVariationalRefinementAlpha(float val) = 0;
  virtual float getVariationalRefinementDelta() const = 0;
  virtual void setVariationalRefinementDelta(float val) = 0;
  virtual float getVariationalRefinementGamma() const = 0;
  virtual void setVariationalRefinementGamma(float val) = 0;
  virtual bool getUseMeanNormalization() const = 0;
  virtual void setUseMeanNormalization(bool val) = 0;
  virtual bool getUseSpatialPropagation() const = 0;
  virtual void setUseSpatialPropagation(bool val) = 0;

  // Patch size 8, then the preset's finest scale, stride, descent and
  // refinement iterations; other presets keep the constructor's values.
  static Ptr<DISOpticalFlow> create(int preset = PRESET_FAST);
};

}  // namespace corOptflow
}  // namespace cv
