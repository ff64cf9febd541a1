// SURF keypoint detector and descriptor (Speeded-Up Robust Features) as an
// OpenCV feature detector: a Fast-Hessian scale space of box filters on an
// integral image, an orientation from Haar-wavelet responses and 64- or
// 128-element descriptors of Haar responses on an oriented patch.
#pragma once

#include <opencv2/features2d.hpp>

namespace cv {
namespace cor {
namespace features2d {

class SURF : public cv::Feature2D {
 public:
  // Holds the five values as given; they are checked when the detector runs.
  static cv::Ptr<SURF> create(double hessianThreshold = 100, int nOctaves = 4,
                              int nOctaveLayers = 3, bool extended = false, bool upright = false);

  virtual void setHessianThreshold(double hessianThreshold) = 0;
  virtual double getHessianThreshold() const = 0;
  virtual void setNOctaves(int nOctaves) = 0;
  virtual int getNOctaves() const = 0;
  virtual void setNOctaveLayers(int nOctaveLayers) = 0;
  virtual int getNOctaveLayers() const = 0;
  virtual void setExtended(bool extended) = 0;
  virtual bool getExtended() const = 0;
  virtual void setUpright(bool upright) = 0;
  virtual bool getUpright() const = 0;
};

}  // namespace features2d
}  // namespace cor
}  // namespace cv
