// Colour matching between the two lenses of a dual-fisheye camera.
//
// Two independent ways share one object:
//
// Panorama way (a blender's geometry). Set up once, in this order:
// setLensGeometry, setSphereMap, setAlphaMaps, setFisheyeMaps, setMode,
// setRadialCompensation. The rotated frame is the panorama turned by +90
// degrees about the sphere map's Y axis, so the seam between the lenses runs
// along its middle row: lens 0 (looking along +x) covers the upper half, lens 1
// the lower half, and a column is one position along the seam. For every frame
// `compensate` compares the two lens images inside the overlap band of the
// rotated frame and produces
//   mode 1: a gain stack (CV_32FC3, 2H × W; lens k owns rows k·H..(k+1)·H − 1)
//           of per-pixel blue, green, red multipliers in panorama coordinates,
//           a ramp that pulls both lenses to their common mean at the seam;
//   mode 2: one tone curve per lens (256 entries of three equal bytes);
//   any other mode: nothing.
// The blender reads the gains (getStackedGains shares the stack's data) and
// multiplies each lens sample by them.
//
// Frame way (a side-by-side dual-fisheye frame, lens 0 left, lens 1 right).
// `init` derives from the offset text a band of 900 × 30 samples around the
// seam circle for each lens and a lens fall-off table; `adjust` then matches,
// in place, the lightness of the darker lens to the other one and lens 1's
// blue-to-green and red-to-green ratios to lens 0's.
//
// Failure handling: lens images that are not two of one type and size, and an
// incomplete set-up, leave the gains as they were; lens images other than 8-bit
// three-channel and 16-bit one-channel give gains of 1. A stage of `adjust`
// whose band mean is 0 is skipped; after `init` with an offset of fewer than two
// lenses or without circle centres, or for a frame of another type or size,
// `adjust` leaves the frame unchanged.
//
// Threads: banded work starts one std::thread per band, per-lens work one per
// lens, all joined before the call returns; an exception of a band reaches the
// caller. The object has no lock: one caller at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"
#include "maps/direction_grid.h"

namespace cor {

class ColorAdjustment {
 public:
  ColorAdjustment() = default;
  ~ColorAdjustment() = default;

  // ---- Panorama way: set-up ----
  // Circle centres, radii and image sizes of the offset's lenses.
  void setLensGeometry(const LensOffset& offset);
  // CV_32FC3 unit directions, or the template's direction grid; sets W, H
  // and builds rotMap / rotMapBack.
  void setSphereMap(const cv::Mat& sphere);
  void setSphereMap(const DirectionGrid& sphere);
  // One CV_32FC1 weight per lens; builds the rotated alphas, lens masks, the
  // overlap mask (two lenses only) and a zero gain stack.
  void setAlphaMaps(const std::vector<cv::Mat>& alphas);
  // One CV_32FC2 normalised lens map per lens; builds their rotated copies.
  void setFisheyeMaps(const std::vector<cv::Mat>& maps);
  void setMode(int m) { mode = m; }
  void setRampFraction(float f) { rampFraction = f; }
  // On: builds the radial factor stack (1 inside 0.9 of each lens radius,
  // growing to 1.1 at the rim, in panorama coordinates). Off keeps it unused.
  void setRadialCompensation(bool on);
  void getStackedGains(cv::Mat& out) const { out = stackedGains; }
  void getGainImages(std::vector<cv::Mat>& out) const;

  // map (H × W CV_32FC2, allocated) ← for each output pixel the pixel
  // position in the panorama of the sphere-map direction turned by `rotation`
  // (3 × 3 CV_32FC1). Column from the longitude over W, row from the
  // colatitude over H − 1.
  void buildRotationMap(cv::Mat& map, const cv::Mat& rotation, int threads) const;
  // mask (CV_8UC1) ← 255 where alpha > 0, else 0 (NaN included).
  static void getMaskFromAlpha(const cv::Mat& alpha, cv::Mat& mask, int threads);

  // ---- Panorama way: per frame ----
  void compensate(const std::vector<cv::Mat>& images);
  void computeGainMaps(const std::vector<cv::Mat>& images);
  void computeToneCurves(const std::vector<cv::Mat>& images);
  void getLeftCurve(std::vector<cv::Vec3b>& out) const { out = leftCurve; }
  void getRightCurve(std::vector<cv::Vec3b>& out) const { out = rightCurve; }

  // Paired means: over the pixels where the mask byte is set and the largest
  // channel difference between A and B is below `threshold`, the channel means
  // of A and of B (0 when nothing counts). getWindowMean visits rows
  // first..end − 1, row r standing for row r mod rows (cyclic windows); 8- and
  // 16-bit unsigned images of any channel count, other depths count nothing.
  static void getWindowMean(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                            cv::Scalar& meanA, cv::Scalar& meanB, int first, int end,
                            int threshold);
  static void getMaskedMean(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                            cv::Scalar& meanA, cv::Scalar& meanB, int threshold);
  static void getMean(const cv::Mat& A, const cv::Mat& B, cv::Scalar& meanA, cv::Scalar& meanB,
                      int threshold);
  // The pixels getWindowMean counts, appended as pairs (A's value to listA).
  static void collectPairs(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                           std::vector<cv::Vec3b>& listA, std::vector<cv::Vec3b>& listB, int first,
                           int end, int threshold);
  static void collectPairs(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                           std::vector<uint16_t>& listA, std::vector<uint16_t>& listB, int first,
                           int end, int threshold);
  static void collectPairs(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                           std::vector<cv::Vec3w>& listA, std::vector<cv::Vec3w>& listB,
                           int first, int end, int threshold);
  // Threshold of the second window pass: the largest of |m0 − m1| over blue,
  // green and red plus `margin`, truncated.
  static int secondPassThreshold(const cv::Scalar& m0, const cv::Scalar& m1, int margin);
  // Mode 1's gain ramp in the rotated frame from the two per-seam-position
  // mean tables (W × 1 CV_32FC3): every pixel of gain0 and gain1 (H × W
  // CV_32FC3) written, columns split into `threads` bands.
  static void rampGains(const cv::Mat& meanTable0, const cv::Mat& meanTable1, float rampFraction,
                        cv::Mat& gain0, cv::Mat& gain1, int threads);

  // ---- Frame way ----
  void init(const std::string& offset, int width, int height);
  void setOffset(const std::string& offset);
  void buildBandMaps();
  // Band sample positions (bandHeight × bandWidth CV_32FC2) in pixels of the
  // internal panorama, for lens 0 or 1.
  void buildBandCoords(cv::Mat& positions, int lens, int threads) const;
  // x ← 0.5 − x over panoHeight rows and panoWidth entries.
  void mirrorLensMap(cv::Mat& map, int threads) const;
  void buildFalloffTable(cv::Mat& table, int threads) const;
  void adjust(cv::Mat& frame);
  static void applyFalloff(cv::Mat& plane, const cv::Mat& table, int threads);
  static void applyChannelGains(cv::Mat& region, float gain0, float gain1, float gain2,
                                int threads);
  // Least-squares gain pair (2 × 1 CV_64FC1, image 0 first) of two 8-bit
  // one-channel images taken as one overlap.
  static cv::Mat solveGains(const cv::Mat& image0, const cv::Mat& image1);
  void applyEdgeGains(cv::Mat& image0, cv::Mat& image1, float gain0, float gain1) const;
  static void clampGains(cv::Mat& image, float low, float high, int threads);
  // map (panoHeight × panoWidth CV_32FC3, allocated) ← unit direction per
  // pixel, θ = i·π/(H − 1), φ = 2π − j·2π/(W − 1).
  void buildDirectionMap(cv::Mat& map, int threads) const;

  // ---- State (read by the blenders and the tests) ----
  float rampFraction = 0.5f;
  int32_t panoWidth = 1024;
  int32_t panoHeight = 512;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t bandWidth = 30;
  int32_t bandHeight = 900;
  float bandStartDeg = -150.0f;
  float bandEndDeg = 150.0f;
  std::vector<int32_t> lensTypes;
  int32_t offsetLayout = 0;
  std::vector<float> centersX;
  std::vector<float> centersY;
  std::vector<float> radii;
  std::vector<float> anglesX, anglesY, anglesZ;
  std::vector<int32_t> offsetWidths;
  std::vector<int32_t> offsetHeights;
  int32_t lensCount = 0;
  cv::Mat bandMap0, bandMap1;
  cv::Mat lensMap0, lensMap1;
  cv::Mat falloffTable;
  bool compensateOn = false;
  cv::Mat compensateMap;
  std::vector<cv::Mat> compensateHalves;
  std::vector<cv::Mat> rotatedAlphas;
  std::vector<cv::Mat> lensMasks;
  std::vector<cv::Mat> rotatedMaps;
  std::vector<cv::Mat> inputMaps;
  std::vector<cv::Mat> lensGains;
  cv::Mat stackedGains;
  cv::Mat sphereMap;  // one of the two is set
  DirectionGrid sphereGrid;
  cv::Mat rotMap;
  cv::Mat rotMapBack;
  cv::Mat overlapMask;
  int32_t mode = 1;
  std::vector<cv::Vec3b> leftCurve, rightCurve;

 private:
  // rotMap and rotMapBack from the sphere map or grid.
  void buildRotationMaps();
  // Two lens images of one type and size, and a set-up that covers them.
  bool readyFor(const std::vector<cv::Mat>& images) const;
  // Both lens images resampled into the rotated frame inside the overlap mask
  // (zero elsewhere, and everywhere for types without a remap).
  std::vector<cv::Mat> rotateLensImages(const std::vector<cv::Mat>& images) const;
  // The frame way's lists hold two lenses with circles.
  bool frameGeometryUsable() const;
  // Both band images of `source` (continuous, imageWidth × imageHeight).
  void sampleBands(const cv::Mat& source, cv::Mat& band0, cv::Mat& band1) const;
};

}  // namespace cor
