/*
 * Reduces a stereo pair to one horizontal shift per row, and smooths an image along the edges of a
 * grey guide. computeParallax runs semi-global matching and averages each disparity row into the
 * caller's field. myGuidedFilter_GrayGuided checks its input, converts it to double and passes
 * each channel to guidedFilterChannel. Failed checks throw through refuse, and no state is kept
 * between calls.
 */
#include "OpticalFlow/OpticalFlow.h"

#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace cor {
namespace {

// cv::error throws, so nothing after a call to this runs. The caller passes its own line so that
// the exception points at the failed check.
void refuse(const char* text, const char* func, int line) {
  cv::error(cv::Error::StsAssert, text, func, __FILE__, line);
}

}  // namespace

void computeParallax(cv::Mat left, cv::Mat right, cv::Mat& flow) {
  const int64 start = cv::getTickCount();
  // The rows are written without resizing: anything but a field of the
  // images' size and type would be written out of bounds.
  if (flow.type() != CV_32FC2 || flow.rows != left.rows || flow.cols != left.cols) {
    refuse("flow.type() == CV_32FC2 && flow.size() == left.size()", "cor::computeParallax",
           __LINE__);
  }
  cv::Ptr<cv::StereoSGBM> sgbm = cv::StereoSGBM::create(0, 16, 3, 0, 0, 0, 0, 0, 0, 0, 0);
  const int cn = left.channels();
  sgbm->setPreFilterCap(63);
  sgbm->setBlockSize(5);
  sgbm->setP1(200 * cn);
  sgbm->setP2(800 * cn);
  sgbm->setMinDisparity(-16);
  sgbm->setNumDisparities(32);
  sgbm->setUniquenessRatio(0);
  sgbm->setSpeckleWindowSize(100);
  sgbm->setSpeckleRange(16);
  sgbm->setDisp12MaxDiff(1);
  sgbm->setMode(cv::StereoSGBM::MODE_SGBM);
  cv::Mat disparity;
  sgbm->compute(left, right, disparity);

  const int W = disparity.cols;
  for (int r = 0; r < disparity.rows; ++r) {
    const short* d = disparity.ptr<short>(r);
    float s = 0.0f;
    // Disparities are fixed point with 4 fractional bits, hence 1/16: a stored 40 is 2.5 pixels.
    // Invalid matches are stored as −272 and enter the mean as −17.
    for (int c = 0; c < W; ++c) s += static_cast<float>(d[c]) * 0.0625f;
    const float m = s / static_cast<float>(W);
    cv::Vec2f* out = flow.ptr<cv::Vec2f>(r);
    for (int c = 0; c < W; ++c) out[c] = cv::Vec2f(m, 0.0f);
  }
  const double seconds =
      static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
  LLOG(INFO) << "cor::computeParallax" << " time:" << seconds;
}

// Fits p ≈ a·I + b in every window. Where the guide is flat, a tends to 0 and the result to the
// plain mean of p; eps sets how much guide variance counts as an edge.
cv::Mat guidedFilterChannel(const cv::Mat& I, const cv::Mat& p, int ddepth, int r, double eps) {
  const cv::Size k(2 * r + 1, 2 * r + 1);
  auto mean = [&](const cv::Mat& X) {
    cv::Mat m;
    cv::boxFilter(X, m, ddepth, k, cv::Point(-1, -1), true, cv::BORDER_DEFAULT);
    return m;
  };
  cv::Mat II, Ip;
  cv::multiply(I, I, II, 1.0);
  cv::multiply(I, p, Ip, 1.0);
  const cv::Mat meanI = mean(I), meanP = mean(p), meanII = mean(II), meanIp = mean(Ip);
  cv::Mat varI = meanII - meanI.mul(meanI);
  const cv::Mat covIp = meanIp - meanI.mul(meanP);
  varI = varI + eps;
  cv::Mat a;
  cv::divide(covIp, varI, a, 1.0);
  const cv::Mat b = meanP - a.mul(meanI);
  // Averaging a and b over the windows covering a pixel, then applying them to the unblurred
  // guide, keeps the guide's edges.
  return mean(a).mul(I) + mean(b);
}

cv::Mat myGuidedFilter_GrayGuided(cv::Mat guidedImg, cv::Mat inputImg, int r, double eps) {
  constexpr const char* kName = "cor::myGuidedFilter_GrayGuided";
  if (guidedImg.channels() != 1) refuse("guidedImg.channels() == 1", kName, __LINE__);
  if (!(inputImg.channels() == 1 || inputImg.channels() == 2 || inputImg.channels() == 3)) {
    refuse("inputImg.channels() == 1 || inputImg.channels() == 2 || inputImg.channels() == 3",
           kName, __LINE__);
  }
  if (!(guidedImg.rows == inputImg.rows && guidedImg.cols == inputImg.cols)) {
    refuse("guidedImg.rows == inputImg.rows && guidedImg.cols == inputImg.cols", kName, __LINE__);
  }
  cv::Mat I, p;
  // Both must share one depth for the products in guidedFilterChannel, and 8-bit products would
  // saturate at 255.
  guidedImg.convertTo(I, CV_64F, 1.0, 0.0);
  inputImg.convertTo(p, CV_64F, 1.0, 0.0);
  if (p.channels() == 1) return guidedFilterChannel(I, p, CV_64F, r, eps);
  std::vector<cv::Mat> channels;
  cv::split(p, channels);
  // Each result replaces its own plane, so the merge keeps the channel order.
  for (cv::Mat& c : channels) c = guidedFilterChannel(I, c, CV_64F, r, eps);
  cv::Mat result;
  cv::merge(channels, result);
  return result;
}

}  // namespace cor
