// Host steps that every seamless back end runs the same way, whatever holds
// its maps: the dynamic stitcher's set-up from the two fisheye-to-line maps,
// the template seam band of lens type 33, the per-frame seam flow and the
// widened copies the renderer reads. The GPU back ends download their maps and
// call these on host matrices.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "OpticalFlow/overlap_flow.h"
#include "dynamic_stitcher/dynamic_sticher.h"

namespace cor {

// The arguments of initDynamicStitcher, in the interface's order.
struct DynamicStitcherArgs {
  int a = 0;
  int b = 20;
  std::string text;
  bool useFixedBands = true;
  bool d = true, e = true, f = true;
  int g = 60;
  int h = 7;
};

// Sets the lens type of lens 0 and initialises the stitcher on the two host
// fisheye-to-line maps (their size is the working belt; the lens flag is set
// for lens types 33 and 38 to 40); then the lens-type rules: band fractions
// 1/3 and 2/3 for type 33 below a panorama width of 150, the fixed bands
// 0 to 3, 58 and 59 when asked for and not switched off, search level 4 for
// types 17, 24 and 38 to 40 and the decay 0.997 for 17. False (logged under
// `caller`) when the stitcher refuses the maps.
bool setUpDynamicStitcher(DynamicSticher& stitcher, const cv::Mat& leftFish2Line,
                          const cv::Mat& rightFish2Line, int lensType, int panoramaWidth,
                          bool noFixedBands, const DynamicStitcherArgs& args, const char* caller);

// Template band of lens type 33: along row 800 of the left sphere-to-line map
// the highest column whose panorama position has a left template alpha above
// 0.01; the stitcher gets (column, columns − column, 1 − left alpha there).
// Nothing when the map is shorter or no column qualifies.
void setTemplateSeamBand(DynamicSticher& stitcher, const cv::Mat& leftSphere2Line,
                         const cv::Mat& leftTemplateAlpha, const cv::Mat& leftAlpha);

// The seam flows of one image or frame from the two host belts: seam mode 4
// through the dynamic stitcher (alphaIndex := its template index, true
// returned), other modes through the flow estimator (the frame form when
// `frame` is set); false when the alpha index did not change.
bool computeSeamFlow(int seamMode, bool frame, DynamicSticher& stitcher,
                     OverlapFlowHistory& estimator, const cv::Mat& leftBelt,
                     const cv::Mat& rightBelt, cv::Mat& firstFlow, cv::Mat& secondFlow,
                     int& alphaIndex);

// The per-frame step's preconditions, logged under `name`: the fisheye-to-line
// maps still have the working belt size and a dynamic seam (seam mode 4) has
// its dynamic stitcher.
bool seamStepFits(const char* name, cv::Size fish2LineSize, cv::Size belt, bool dynamic,
                  bool dynamicStitcherReady);

// The lens images of the per-frame step: input layout 0 reads both lenses
// from images[0], layout 1 lens k from images[k]. False (logged) when the
// list does not fit the layout.
void logLensImagesDoNotFit(const char* name, size_t count, int inputLayout);
template <class M>
bool pickLensImages(const std::vector<M>& images, int inputLayout, const char* name, M& lens0,
                    M& lens1) {
  if (inputLayout == 0 && !images.empty()) {
    lens0 = lens1 = images[0];
    return true;
  }
  if (inputLayout == 1 && images.size() >= 2) {
    lens0 = images[0];
    lens1 = images[1];
    return true;
  }
  logLensImagesDoNotFit(name, images.size(), inputLayout);
  return false;
}

// `src` one column wider, its last column repeating column 0 (the renderer's
// wrap-around column). For host and device matrices.
template <class M>
void widenWithWrapColumn(const M& src, M& dst) {
  dst.create(src.rows, src.cols + 1, src.type());
  dst.setTo(cv::Scalar::all(0));
  src.copyTo(dst(cv::Rect(0, 0, src.cols, src.rows)));
  dst.col(0).copyTo(dst.col(src.cols));
}

// Half a texel of lens 0's input image, the offset's image size standing in
// when no input size was given.
cv::Point2f halfTexelOfLens0(const std::vector<int>& inputWidths,
                             const std::vector<int>& inputHeights,
                             const std::vector<int>& lensWidths,
                             const std::vector<int>& lensHeights);

}  // namespace cor
