// Lens fall-off gains and the pieces of seam colour matching.
//
// From the template's direction map (lens 0 looking along +X, lens 1 along
// −X, the seam on the circle x = 0) it builds per lens a brightness gain that is
// 1 up to 72° from the lens axis and grows beyond (1.08 on the seam, 3.88 on
// the opposite axis), correction fade weights, and a strip of lens-map and gain
// samples that follows the seam circle (W / 36 rows, about 5° to either side for
// a 2:1 panorama). Mean-ratio gains from that strip and the faded gain maps
// are offered beside them.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"
#include "maps/direction_grid.h"

namespace cor {

class ColorAdjust {
 public:
  ColorAdjust() = default;

  // Stores and parses the text; a rejected text leaves lens type 0.
  void setOffset(std::string offset);
  // The panorama directions: a W × H CV_32FC3 matrix or the template's grid.
  void setDirectionMap(const cv::Mat& directions);
  void setDirectionMap(const DirectionGrid& directions);
  void setSize(int width, int height) {
    W = width;
    H = height;
  }
  void setAlphas(const std::vector<cv::Mat>& weights);
  void setLensMaps(const std::vector<cv::Mat>& maps);
  // Fade weights, angle map, fall-off gains (lens types 17 and 27) and the seam
  // strip. Needs the direction map and two lens maps.
  void prepare();
  // Fall-off gain 0 above fall-off gain 1 (2H × W, CV_32FC3).
  void getCompensationMap(cv::OutputArray out) const;
  // Gain 0 = mean of lens 1 / mean of lens 0 along the seam strip of one camera
  // image (8-bit BGR), gain 1 = 1.
  void estimateBandGains(const cv::Mat& image);
  void getFadedGains(std::vector<cv::Mat>& out) const;
  void getFadedGainMap(cv::OutputArray out) const;

  const std::vector<cv::Mat>& fadeWeights() const { return fade; }
  const std::vector<cv::Mat>& falloffGains() const { return falloff; }
  const std::vector<cv::Mat>& bandMapsOf() const { return bandMaps; }
  const std::vector<cv::Mat>& bandGainsOf() const { return bandGains; }
  const cv::Mat& angles() const { return angleMap; }
  cv::Vec3f gainOf(int lens) const { return lens == 0 ? gain0 : gain1; }
  int lensTypeOf() const { return lensType; }

 private:
  std::vector<cv::Mat> fade;
  std::vector<cv::Mat> falloff;
  std::vector<cv::Mat> alphas;
  std::vector<cv::Mat> lensMaps;
  std::vector<cv::Mat> bandMaps;
  std::vector<cv::Mat> bandGains;
  std::string offset;
  LensOffset lensOffset;
  int lensType = 0;
  cv::Mat directionMap;  // one of the two is set
  DirectionGrid directionGrid;
  cv::Mat angleMap;
  int W = 0, H = 0;
  int bandWidth = 0, bandHeight = 0;
  cv::Vec3f gain0{0, 0, 0}, gain1{0, 0, 0};
};

}  // namespace cor
