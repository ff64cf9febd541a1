/*
 * Helpers around the seam of the two-lens blender: configuring the dynamic stitcher, giving it a
 * seam band from the template alpha, and computing the flow between the two belts of a frame. They
 * hold no state of their own; results go into the stitcher, the flow estimator or the output
 * references. The stitcher has to be set up before computeSeamFlow runs in mode 4, and
 * seamStepFits is the check that refuses a frame otherwise.
 */
#include "SeamlessBlender/seam_setup.h"

#include <algorithm>

#include "SeamlessBlender/seamless_samplers.h"
#include "llog/llog.h"

namespace cor {

// Returns false only when init throws a cv::Exception, which is logged under the caller's name.
// The lens type is already set by then, but none of the tuning after init has been applied.
bool setUpDynamicStitcher(DynamicSticher& stitcher, const cv::Mat& leftFish2Line,
                          const cv::Mat& rightFish2Line, int t, int panoramaWidth,
                          bool noFixedBands, const DynamicStitcherArgs& args, const char* caller) {
  const bool lensFlag = t == 33 || t == 38 || t == 39 || t == 40;
  stitcher.setLensType(t);
  try {
    stitcher.init(leftFish2Line, rightFish2Line, args.a, args.b, args.text, lensFlag, args.d,
                  args.e, args.f, leftFish2Line.cols, leftFish2Line.rows, args.g, args.h);
  } catch (const cv::Exception& ex) {
    LLOG(ERROR) << caller << ": " << ex.what();
    return false;
  }
  if (t == 33 && panoramaWidth < 150) stitcher.setShiftColumnRange(0.33333334f, 0.6666667f);
  // noFixedBands overrides the request in args.
  if (args.useFixedBands && !noFixedBands) stitcher.setExcludedRows({0, 1, 2, 3, 58, 59});
  if (t == 17 || t == 24 || t == 38 || t == 39 || t == 40) {
    stitcher.setMinSegmentRows(4);
    if (t == 17) stitcher.setScoreThreshold(0.997f);
  }
  return true;
}

// Returns without touching the stitcher when a type differs, when the map has no row 800 (it needs
// at least 801 rows), or when no column reaches the template.
void setTemplateSeamBand(DynamicSticher& stitcher, const cv::Mat& s2l,
                         const cv::Mat& leftTemplateAlpha, const cv::Mat& leftAlpha) {
  constexpr int kRow = 800;
  if (s2l.rows <= kRow || s2l.type() != CV_32FC2 || leftTemplateAlpha.type() != CV_32FC1 ||
      leftAlpha.type() != CV_32FC1)
    return;
  const float* row = s2l.ptr<float>(kRow);
  int best = -1;
  for (int j = 0; j < s2l.cols; ++j) {
    float v = 0.0f;
    bilinearSampleF32Clamped(leftTemplateAlpha, cv::Point2f(row[2 * j], row[2 * j + 1]), &v, 1);
    // Later hits overwrite earlier ones, so the rightmost column above 0.01 wins: hits at 10 and
    // 30 leave 30.
    if (v > 0.01f) best = j;
  }
  if (best < 0) return;
  float w = 0.0f;
  bilinearSampleF32Clamped(leftAlpha, cv::Point2f(row[2 * best], row[2 * best + 1]), &w, 1);
  // With 100 columns, best 30 and a sampled alpha of 0.25, the stitcher gets 30, 70 and 0.75.
  stitcher.setAlarmColumns(best, s2l.cols - best, 1.0f - w);
}

// Returns true only in mode 4, the one case that writes alphaIndex; the caller uses this to decide
// whether to select a weight set.
bool computeSeamFlow(int seamMode, bool frame, DynamicSticher& stitcher,
                     OverlapFlowHistory& estimator, const cv::Mat& leftBelt,
                     const cv::Mat& rightBelt, cv::Mat& firstFlow, cv::Mat& secondFlow,
                     int& alphaIndex) {
  if (seamMode == 4) {
    stitcher.update(leftBelt, rightBelt, firstFlow, secondFlow, frame ? 1 : 0);
    alphaIndex = stitcher.getSeamAlarm();
    return true;
  }
  if (frame)
    calcOverlapFlowTemporal(estimator, leftBelt, rightBelt, firstFlow, secondFlow, 0, seamMode);
  else
    calcOverlapFlow(estimator, leftBelt, rightBelt, firstFlow, secondFlow, 0, seamMode);
  return false;
}

bool seamStepFits(const char* name, cv::Size f2l, cv::Size belt, bool dynamic,
                  bool dynamicStitcherReady) {
  if (f2l != belt) {
    LLOG(ERROR) << name << ": the belt of " << belt.width << "x" << belt.height
                << " no longer fits the maps of " << f2l.width << "x" << f2l.height
                << "; init again";
    return false;
  }
  if (dynamic && !dynamicStitcherReady) {
    LLOG(ERROR) << name << ": the dynamic seam needs initDynamicStitcher";
    return false;
  }
  return true;
}

void logLensImagesDoNotFit(const char* name, size_t count, int inputLayout) {
  LLOG(INFO) << name << ": " << count << " images do not fit input layout " << inputLayout;
}

cv::Point2f halfTexelOfLens0(const std::vector<int>& inputWidths,
                             const std::vector<int>& inputHeights,
                             const std::vector<int>& lensWidths,
                             const std::vector<int>& lensHeights) {
  int w0 = inputWidths.empty() ? 0 : inputWidths[0];
  int h0 = inputHeights.empty() ? 0 : inputHeights[0];
  // Width and height fall back together, so both come from the same source. The floor of 1 keeps
  // the divisions finite: with no sizes at all the result is 0.5, 0.5.
  if (w0 <= 0 || h0 <= 0) {
    w0 = lensWidths.empty() ? 1 : std::max(lensWidths[0], 1);
    h0 = lensHeights.empty() ? 1 : std::max(lensHeights[0], 1);
  }
  return {0.5f / static_cast<float>(w0), 0.5f / static_cast<float>(h0)};
}

}  // namespace cor
