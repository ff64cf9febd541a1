/*
 * Estimates colour gains for two lenses from the area both see and keeps them stacked in bgrAlpha,
 * lens k in rows k·H to (k + 1)·H − 1. The setters prepare the work once; update then warps both
 * lens images into a grid turned by 90 degrees, averages them over the overlap, derives the gains
 * and turns these back. The setters build on each other: setLensParameters supplies lensCount,
 * setDirectionMap the turn maps that setWeights and setLensMaps warp with, and setEdgeCompensation
 * comes last because it reads the lens-map stack.
 */
#include "OpenclTemplateBlender/OpenclColorAdjustment.h"

#include <opencv2/core.hpp>

#include "OpenclColorAdjustment/OpenclColorAdjustmentImpl.h"
#include "OpenclDewarp/OpenclDewarp.h"
#include "llog/llog.h"
#include "maps/rotation.h"

namespace cor {

namespace oca = opencl_color_adjustment;

void OpenclColorAdjustment::setLensParameters(const LensOffset& offset) {
  offset.GetCenterAndRadius(lensCenterX, lensCenterY, lensRadius);
  offset.GetImageSizes(lensImageWidths, lensImageHeights);
  offset.GetLensCount(lensCount);
}

void OpenclColorAdjustment::setDirectionMap(const cv::UMat& directions) {
  workWidth = directions.cols;
  workHeight = directions.rows;
  directionMap = directions;
  // The +90 turn fills rotMapForward, which setWeights and setLensMaps warp with; the −90 turn
  // fills rotMapBackward, with which update brings the gains back.
  for (float turn : {90.0f, -90.0f}) {
    float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    rotateY(turn, R);
    cv::UMat rotation;
    cv::Mat(3, 3, CV_32F, R).copyTo(rotation);
    cv::UMat& map = turn > 0 ? rotMapForward : rotMapBackward;
    if (map.rows != directions.rows || map.cols != directions.cols || map.type() != CV_32FC2) {
      map = cv::UMat(directions.rows, directions.cols, CV_32FC2, cv::Scalar(0, 0));
    }
    oca::openclGetRotMap(map, directionMap, rotation);
  }
}

void OpenclColorAdjustment::setWeights(const std::vector<cv::UMat>& weights) {
  rotatedWeights.clear();
  overlapMasks.clear();
  lensBGRAlphas.clear();
  // An empty list leaves no overlap masks, which makes update return false.
  if (weights.empty()) return;
  const int H = weights[0].rows, W = weights[0].cols;
  const int n = static_cast<int>(weights.size());
  rotatedWeights.resize(n);
  bgrAlpha = cv::UMat(n * H, W, CV_32FC3, cv::Scalar::all(0));
  for (int i = 0; i < n; ++i) {
    rotatedWeights[i] = cv::UMat(weights[i].size(), CV_32F, cv::Scalar(0));
    oca::openclGetImage(weights[i], rotatedWeights[i], rotMapForward);
    cv::UMat mask(H, W, CV_8UC1, cv::Scalar(0));
    oca::getMaskFromAlpha(rotatedWeights[i], mask);
    overlapMasks.push_back(mask);
    lensBGRAlphas.emplace_back(H, W, CV_32FC3, cv::Scalar::all(0));
  }
}

void OpenclColorAdjustment::setLensMaps(const cv::UMat& stack) {
  lensMapStack = stack;
  rotatedLensMaps.clear();
  if (lensCount <= 0) return;
  const int h = stack.rows / lensCount;
  for (int i = 0; i < lensCount; ++i) {
    cv::UMat block;
    // The copy gives lens i's rows a buffer of their own that starts at offset 0; with 1024
    // stacked rows and two lenses, lens 1 is rows 512 to 1023.
    stack.rowRange(i * h, (i + 1) * h).copyTo(block);
    cv::UMat image(h, stack.cols, stack.type(), cv::Scalar::all(0));
    oca::openclGetImage(block, image, rotMapForward);
    rotatedLensMaps.push_back(image);
  }
}

void OpenclColorAdjustment::setEdgeCompensation(bool on) {
  edgeCompensation = on;
  if (!on) return;
  if (lensCount < 2 || lensCenterX.size() < 2 || lensImageWidths.empty()) {
    LLOG(INFO) << "cor::OpenclColorAdjustment::setEdgeCompensation"
               << " needs two lenses: no edge compensation";
    edgeCompensation = false;
    return;
  }
  edgeCompensationMap = cv::UMat(2 * workHeight, workWidth, CV_32F, cv::Scalar(1.0f));
  cv::UMat L(workHeight, workWidth, CV_32F, cv::Scalar(1.0f));
  cv::UMat R(workHeight, workWidth, CV_32F, cv::Scalar(1.0f));
  oca::openclBGRAlphaCompensate(lensMapStack, L, R, lensImageWidths[0], lensImageHeights[0],
                                lensCenterX[0], lensCenterY[0], lensRadius[0], lensCenterX[1],
                                lensCenterY[1], lensRadius[1], 0.9f);
  // top and bottom are views into edgeCompensationMap of matching size and type, so copyTo writes
  // through them instead of allocating.
  cv::UMat top = edgeCompensationMap.rowRange(0, workHeight);
  cv::UMat bottom = edgeCompensationMap.rowRange(workHeight, 2 * workHeight);
  L.copyTo(top);
  R.copyTo(bottom);
}

bool OpenclColorAdjustment::update(const std::vector<cv::UMat>& lensImages) {
  // Gains go to 1 before any check, so an early return leaves neutral gains and not those of the
  // previous images.
  if (!bgrAlpha.empty()) bgrAlpha.setTo(cv::Scalar::all(1.0));
  if (overlapMasks.size() < 2 || rotatedLensMaps.size() < 2 || lensImages.size() < 2 ||
      bgrAlpha.rows < 2 * overlapMasks[0].rows) {
    LLOG(INFO) << "cor::OpenclColorAdjustment::update" << " needs two prepared lenses";
    return false;
  }
  const int type = lensImages[0].type();
  if ((type != CV_8UC3 && type != CV_16UC1) || lensImages[1].type() != type) {
    LLOG(INFO) << "cor::OpenclColorAdjustment::update" << " lens images of type " << type
               << " cannot be measured: gains stay 1";
    return false;
  }
  const int H = overlapMasks[0].rows, W = overlapMasks[0].cols;
  cv::UMat overlap;
  // 8-bit products saturate, so the result is zero where either mask is zero and non-zero where
  // both are set.
  cv::multiply(overlapMasks[0], overlapMasks[1], overlap, 1.0);
  cv::UMat warped[2];
  for (int i = 0; i < 2; ++i) {
    warped[i] = cv::UMat(H, W, type, cv::Scalar::all(0));
    opencl_cor::mapMaskImageNorm(lensImages[i], warped[i], rotatedLensMaps[i], overlap, 0);
  }
  cv::UMat mean0(W, 1, CV_32FC3, cv::Scalar::all(0)), mean1(W, 1, CV_32FC3, cv::Scalar::all(0));
  cv::UMat t0, t1, tm;
  // After transposing, each column of the turned grid is a row: W rows of H samples, which matches
  // the W × 1 means.
  cv::transpose(warped[0], t0);
  cv::transpose(warped[1], t1);
  cv::transpose(overlap, tm);
  if (oca::getMean(t0, t1, tm, mean0, mean1, 0, 0) != 0) return false;
  if (oca::getBGRAlpha(mean0, mean1, bgrAlpha, 0, 1, W, H) != 0) {
    // Puts back neutral gains, whatever the failed call wrote.
    bgrAlpha.setTo(cv::Scalar::all(1.0));
    return false;
  }
  for (int k = 0; k < 2; ++k) {
    cv::UMat block;
    bgrAlpha.rowRange(k * H, (k + 1) * H).copyTo(block);
    oca::openclGetImage(block, lensBGRAlphas[k], rotMapBackward);
    cv::UMat dst = bgrAlpha.rowRange(k * H, (k + 1) * H);
    lensBGRAlphas[k].copyTo(dst);
  }
  // The compensation map has 2·workHeight rows, so the sizes agree only for gains of two lenses at
  // the same working size.
  if (edgeCompensation && edgeCompensationMap.size() == bgrAlpha.size()) {
    oca::openclMulCompensate(bgrAlpha, edgeCompensationMap);
  }
  return true;
}

void OpenclColorAdjustment::remapImages(const std::vector<cv::UMat>& input) {
  images = input;
  rotatedLensMaps.clear();
  for (const cv::UMat& m : input) {
    cv::UMat image(m.size(), m.type(), cv::Scalar::all(0));
    oca::openclGetImage(m, image, rotMap);
    rotatedLensMaps.push_back(image);
  }
}

void OpenclColorAdjustment::getLensBGRAlphas(std::vector<cv::UMat>& out) const {
  if (&out != &lensBGRAlphas) out = lensBGRAlphas;
}

void OpenclColorAdjustment::setAngleForType(int type) {
  if (type == 1) angle = 30.0f;
  if (type == 2) angle = -30.0f;
}

int OpenclColorAdjustment::getRotMap(cv::UMat& out, const cv::UMat& rotation) {
  return oca::openclGetRotMap(out, rotMap, rotation);
}

}  // namespace cor
