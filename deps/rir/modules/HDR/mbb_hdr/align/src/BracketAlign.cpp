/*
 * Tracked corner pairs become unit rays, a robust rotation is fitted to the rays, and the bracket
 * is resampled through the warp table of that rotation. AlignBracketToReference splits the image
 * by lens count and runs AlignLensImage on private copies, which chains tracking, lifting,
 * estimation, warp table and resampling in that order. The rotation takes reference rays to
 * bracket rays, so the table tells for each reference pixel where to read in the bracket. When no
 * rotation is found the identity goes through the same steps. The functions share no mutable
 * state; results travel through the reference arguments.
 */
#include "mbb_hdr/BracketAlign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <random>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "mbb_hdr/LensRotationModel.h"

namespace rir {
namespace {

// The estimate's draws repeat exactly from call to call.
constexpr std::mt19937::result_type kRansacSeed = 20260101u;
// Rejected samples use up draws but not hypotheses, so the loop still ends when the points are so
// degenerate that no sample is accepted.
constexpr int kRansacDraws = 10000;
constexpr int kMaxHypotheses = 100;

cv::Vec3d Rotate(const cv::Matx33d& r, const cv::Point3f& a) {
  return r * cv::Vec3d(a.x, a.y, a.z);
}

// Between unit rays this is the chord 2·sin(α/2): close to the angle in radians when small, 2 for
// opposite rays.
double Distance(const cv::Vec3d& u, const cv::Point3f& b) {
  const double dx = u[0] - b.x, dy = u[1] - b.y, dz = u[2] - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Distance(const cv::Point3f& a, const cv::Point3f& b) {
  return Distance(cv::Vec3d(a.x, a.y, a.z), b);
}

// Grey-level histogram of every step-th pixel of every step-th row.
std::array<int64_t, 256> SampledHistogram(const cv::Mat& grey, int step) {
  std::array<int64_t, 256> h{};
  for (int y = 0; y < grey.rows; y += step) {
    const uint8_t* row = grey.ptr<uint8_t>(y);
    for (int x = 0; x < grey.cols; x += step) ++h[row[x]];
  }
  return h;
}

// Maps the grey levels of `image` (whose cumulative histogram is `from`) onto
// those of the histogram `to`.
void MatchHistogram(cv::Mat& image, const std::array<int64_t, 256>& from,
                    const std::array<int64_t, 256>& to) {
  cv::Mat table(1, 256, CV_8UC1);
  for (int a = 0; a < 256; ++a) {
    // Takes the lowest level whose cumulative count reaches that of `a`: with from[a] = 500,
    // to[10] = 480 and to[11] = 510, `a` becomes 11. Both histograms must cover the same number of
    // samples, otherwise the search can run out and leave level 0.
    int level = 0;
    for (int c = 0; c < 256; ++c) {
      if (to[c] >= from[a]) {
        level = c;
        break;
      }
    }
    table.at<uint8_t>(a) = static_cast<uint8_t>(level);
  }
  cv::LUT(image, table, image);
}

}  // namespace

void TrackBracketPoints(const cv::Mat& reference, const cv::Mat& bracket,
                        std::vector<cv::Point2f>& referencePoints,
                        std::vector<cv::Point2f>& bracketPoints) {
  referencePoints.clear();
  bracketPoints.clear();
  const int64_t t0 = cv::getTickCount();
  cv::Mat refGrey, brGrey;
  cv::cvtColor(reference, refGrey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(bracket, brGrey, cv::COLOR_BGR2GRAY);

  // Keeps about 800 samples along the longer side: 3000 pixels give 3.75 + 0.5, cut to a step of
  // 4.
  const int step = std::max(1, static_cast<int>(std::max(refGrey.rows, refGrey.cols) / 800.0 + 0.5));
  std::array<int64_t, 256> hRef = SampledHistogram(refGrey, step);
  std::array<int64_t, 256> hBr = SampledHistogram(brGrey, step);
  // The scores need the plain counts, so they are summed before the histograms are made cumulative
  // below. With equal sample counts, comparing the sums compares the mean brightness.
  int64_t scoreRef = 0, scoreBr = 0;
  for (int k = 0; k < 256; ++k) {
    scoreRef += k * hRef[k];
    scoreBr += k * hBr[k];
  }
  for (int k = 1; k < 256; ++k) {
    hRef[k] += hRef[k - 1];
    hBr[k] += hBr[k - 1];
  }
  // The darker image is mapped onto the levels of the brighter one; on a tie the reference is
  // mapped. Only the grey copies change, the colour bracket is resampled later from its own
  // pixels.
  if (scoreRef > scoreBr)
    MatchHistogram(brGrey, hBr, hRef);
  else
    MatchHistogram(refGrey, hRef, hBr);

  const int64_t t1 = cv::getTickCount();
  cv::Mat quarter;
  std::vector<cv::Point2f> corners;
  const int qw = refGrey.cols / 4, qh = refGrey.rows / 4;
  if (qw > 0 && qh > 0) {
    cv::resize(refGrey, quarter, cv::Size(qw, qh), 0.0, 0.0, cv::INTER_NEAREST);
    // The spacing spreads up to 500 corners over the image: a 1000 x 500 quarter gives 500000 /
    // 500 = 1000 and so 23.7 pixels. The division is an integer one, so a quarter under 500 pixels
    // gets no spacing at all.
    const double minDistance = 0.75 * std::sqrt(static_cast<double>((qw * qh) / 500));
    cv::goodFeaturesToTrack(quarter, corners, 500, 0.001, minDistance, cv::noArray(), 3, false, 0.04);
    // Back to full-size coordinates, which the flow below works in.
    for (cv::Point2f& p : corners) p *= 4.0f;
  }

  const int64_t t2 = cv::getTickCount();
  if (!corners.empty()) {
    const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01);
    std::vector<cv::Point2f> forward, back;
    std::vector<uint8_t> status;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(refGrey, brGrey, corners, forward, status, error, cv::Size(21, 21), 6,
                             stop, 0, 1e-4);
    // Tracking the result back gives the check below: a corner that returns 1 px off in both x and
    // y is 1.41 px away and stays, one that returns exactly 2 px away is dropped.
    cv::calcOpticalFlowPyrLK(brGrey, refGrey, forward, back, status, error, cv::Size(21, 21), 6, stop,
                             0, 1e-4);
    for (size_t i = 0; i < corners.size(); ++i) {
      if (cv::norm(corners[i] - back[i]) < 2.0) {
        referencePoints.push_back(corners[i]);
        bracketPoints.push_back(forward[i]);
      }
    }
  }
  const int64_t t3 = cv::getTickCount();
  const double perMs = cv::getTickFrequency() / 1000.0;
  std::cout << "---t1,t2,t3: " << (t1 - t0) / perMs << " " << (t2 - t1) / perMs << " "
            << (t3 - t2) / perMs << std::endl;
}

void FitRotation(const std::vector<cv::Point3f>& referenceRays,
                 const std::vector<cv::Point3f>& bracketRays, cv::Matx33d& rotation) {
  const int n = static_cast<int>(std::min(referenceRays.size(), bracketRays.size()));
  // The caller's rotation stands, so callers set it to the identity beforehand.
  if (n < 3) return;
  cv::Mat a(n, 3, CV_64F), b(n, 3, CV_64F);
  for (int i = 0; i < n; ++i) {
    a.at<double>(i, 0) = referenceRays[i].x;
    a.at<double>(i, 1) = referenceRays[i].y;
    a.at<double>(i, 2) = referenceRays[i].z;
    b.at<double>(i, 0) = bracketRays[i].x;
    b.at<double>(i, 1) = bracketRays[i].y;
    b.at<double>(i, 2) = bracketRays[i].z;
  }
  // This is the mean of a·bᵀ over the pairs. No centroid is subtracted, because the rays turn
  // about the origin. Dividing by n scales only the singular values and leaves the rotation as it
  // is.
  cv::Mat m = a.t() * b / static_cast<double>(n);
  cv::Mat w, u, vt;
  cv::SVDecomp(m, w, u, vt);
  cv::Mat r = (u * vt).t();
  // A negative determinant means a mirror image. Flipping the direction of the smallest singular
  // value turns it into a proper rotation at the least cost in fit.
  if (cv::determinant(r) < 0.0) {
    u.col(2) *= -1.0;
    r = (u * vt).t();
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rotation(i, j) = r.at<double>(i, j);
}

void SelectRotationInliers(const std::vector<cv::Point3f>& referenceRays,
                           const std::vector<cv::Point3f>& bracketRays, const cv::Matx33d& rotation,
                           double threshold, std::vector<bool>& inliers,
                           std::vector<cv::Point3f>& inlierReference,
                           std::vector<cv::Point3f>& inlierBracket) {
  const size_t n = std::min(referenceRays.size(), bracketRays.size());
  // The flags are overwritten but the two ray lists are appended to, so a caller that wants one
  // hypothesis alone passes empty lists.
  inliers.resize(n);
  for (size_t j = 0; j < n; ++j) {
    const double residual = Distance(Rotate(rotation, referenceRays[j]), bracketRays[j]);
    inliers[j] = !(residual > threshold);
    if (inliers[j]) {
      inlierReference.push_back(referenceRays[j]);
      inlierBracket.push_back(bracketRays[j]);
    }
  }
}

int EstimateRotationRansac(const std::vector<cv::Point3f>& referenceRays,
                           const std::vector<cv::Point3f>& bracketRays, std::vector<bool>& inliers,
                           float threshold, int draws, cv::Matx33d& rotation) {
  // Set before the early returns, so that each failure leaves the identity. Those returns do not
  // touch `inliers`.
  rotation = cv::Matx33d::eye();
  const size_t n = referenceRays.size();
  if (n <= 2) {
    std::cout << "point3d pairs number less than 3!" << std::endl;
    return 0;
  }
  if (bracketRays.size() != n) {
    std::cout << "point3d pairs number not equal!" << std::endl;
    return 0;
  }
  inliers.assign(n, false);
  std::vector<cv::Point3f> bestReference, bestBracket;
  std::vector<bool> flags;
  int samples = 0;
  std::mt19937 random(kRansacSeed);
  for (int pass = 0; pass < draws; ++pass) {
    // The standard fixes the output of mt19937 for a given seed, so with plain modulo the same
    // pairs are drawn in every call with the same n.
    const size_t m = random() % n;
    const size_t o = random() % n;
    const size_t t = random() % n;
    if (m == o || m == t || o == t) continue;
    const double h = Distance(referenceRays[m], referenceRays[o]);
    const double i = Distance(referenceRays[m], referenceRays[t]);
    const double j = Distance(referenceRays[o], referenceRays[t]);
    // Nearly coincident rays would leave the rotation about them poorly determined.
    if (std::min({h, i, j}) < static_cast<double>(0.0001f)) continue;
    // Rejects flat triangles, whose longest side nearly equals the sum of the others: sides 0.5,
    // 0.5, 0.95 give 1.045 > 1.0 and are skipped, 0.5, 0.5, 0.9 give 0.99 and pass.
    if (j * 1.1 > h + i || i * 1.1 > j + h || h * 1.1 > j + i) continue;
    if (++samples > kMaxHypotheses) break;
    cv::Matx33d hypothesis = cv::Matx33d::eye();
    FitRotation({referenceRays[m], referenceRays[o], referenceRays[t]},
                {bracketRays[m], bracketRays[o], bracketRays[t]}, hypothesis);
    std::vector<cv::Point3f> setReference, setBracket;
    SelectRotationInliers(referenceRays, bracketRays, hypothesis, threshold, flags, setReference,
                          setBracket);
    // Only a strictly larger set replaces the best, so the earliest hypothesis wins a tie.
    if (setReference.size() > bestReference.size()) {
      bestReference = std::move(setReference);
      bestBracket = std::move(setBracket);
      inliers = flags;
    }
  }
  if (bestReference.size() > 2) {
    std::cout << "size, inlier size: " << n << " " << bestReference.size() << std::endl;
    // Refitting on the whole set averages out the noise of the three sampled pairs. The flags in
    // `inliers` still come from the winning hypothesis and are not recomputed for this fit.
    FitRotation(bestReference, bestBracket, rotation);
    return static_cast<int>(bestReference.size());
  }
  std::cout << "inlier point3d pairs number less than 3!" << std::endl;
  return 0;
}

double MeanRotationResidual(const std::vector<cv::Point3f>& referenceRays,
                            const std::vector<cv::Point3f>& bracketRays, const cv::Matx33d& rotation) {
  const size_t n = std::min(referenceRays.size(), bracketRays.size());
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (size_t j = 0; j < n; ++j) sum += Distance(Rotate(rotation, referenceRays[j]), bracketRays[j]);
  return sum / static_cast<double>(n);
}

void AlignLensImage(const cv::Mat& reference, cv::Mat& bracket, cv::Mat& mask, float centreX,
                    float centreY, float focalScale, float radius,
                    const std::vector<float>& coefficients, double& residual,
                    cv::Matx33d* rotationOut) {
  residual = 0.0;
  if (rotationOut) *rotationOut = cv::Matx33d::eye();
  // Too small for the coarse warp grid: not aligned.
  if (reference.rows < 20 || reference.cols < 20) {
    // The bracket keeps its pixels, while the empty mask marks none of them as aligned.
    mask = cv::Mat::zeros(bracket.size(), CV_8UC1);
    return;
  }
  std::vector<cv::Point2f> referencePoints, bracketPoints;
  TrackBracketPoints(reference, bracket, referencePoints, bracketPoints);
  std::vector<cv::Point3f> referenceRays, bracketRays;
  LiftPointPairsToRays(referencePoints, bracketPoints, referenceRays, bracketRays, centreX, centreY,
                       focalScale, coefficients);

  cv::Matx33d rotation = cv::Matx33d::eye();
  std::vector<bool> inliers;
  // The limit is a chord between unit rays and shrinks with image height: 3000 rows give 0.00524,
  // about 0.3 degrees.
  const float threshold = static_cast<float>(15.707963267948966 / reference.rows);
  EstimateRotationRansac(referenceRays, bracketRays, inliers, threshold, kRansacDraws, rotation);
  // Outliers count here too, so bad tracks raise the residual even when the fit is good. Without a
  // fit it measures the misalignment under the identity.
  residual = MeanRotationResidual(referenceRays, bracketRays, rotation);
  if (rotationOut) *rotationOut = rotation;

  cv::Mat warp(reference.size(), CV_32FC2);
  // The size check above guarantees at least one grid cell, so the table is filled and the return
  // value needs no test.
  BuildRotationWarpMap(warp, radius, centreX, centreY, focalScale, coefficients, rotation);

  ResampleThroughWarp(bracket, warp, mask);
}

void ResampleThroughWarp(cv::Mat& bracket, cv::Mat& warp, cv::Mat& mask) {
  // The mask has to be taken before the clamp: afterwards every entry lies inside the image and
  // the mask would be 255 throughout.
  const cv::Mat full(bracket.size(), CV_8UC1, cv::Scalar(255));
  cv::remap(full, mask, warp, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));

  const float maxX = static_cast<float>(warp.cols - 1), maxY = static_cast<float>(warp.rows - 1);
  cv::parallel_for_(cv::Range(0, warp.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      cv::Vec2f* row = warp.ptr<cv::Vec2f>(y);
      for (int x = 0; x < warp.cols; ++x) {
        // In a table 1000 wide, -3.2 becomes 0 and 1003 becomes 999. At the last column the
        // bilinear weight of the neighbour beyond is 0, so the black border does not bleed in.
        row[x][0] = std::clamp(row[x][0], 0.0f, maxX);
        row[x][1] = std::clamp(row[x][1], 0.0f, maxY);
      }
    }
  });
  // Remap cannot work in place, hence the separate image. The copy back keeps the bracket's own
  // buffer, since size and type match.
  cv::Mat aligned = cv::Mat::zeros(bracket.size(), bracket.type());
  cv::remap(bracket, aligned, warp, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
  aligned.copyTo(bracket);
}

void AlignBracketToReference(const cv::Mat& reference, cv::Mat& bracket, cv::Mat& mask,
                             std::string offset, double& residual,
                             std::vector<cv::Matx33d>* rotations) {
  int count = 0, width = 0, height = 0;
  float cx0 = 0, cy0 = 0, r0 = 0, s0 = 0;
  std::vector<float> c0;
  if (!ReadLensFromOffset(offset, 0, count, cx0, cy0, r0, c0, s0, width, height)) return;
  // The reader returns true for other counts without filling in any lens values, so they are
  // turned away here, before an output is written.
  if (count != 1 && count != 2) return;

  if (count == 1) {
    residual = 0.0;
    cv::Mat ref = reference.clone(), br = bracket.clone();
    double lensResidual = 0.0;
    cv::Matx33d rotation;
    AlignLensImage(ref, br, mask, cx0, cy0, s0, r0, c0, lensResidual, &rotation);
    br.copyTo(bracket);
    if (rotations) *rotations = {rotation};
    residual = std::max(0.0, lensResidual);
    return;
  }

  int count1 = 0, width1 = 0, height1 = 0;
  float cx1 = 0, cy1 = 0, r1 = 0, s1 = 0;
  std::vector<float> c1;
  // Both lenses are read before the first output is written, so an unreadable second lens leaves
  // the caller's values whole.
  if (!ReadLensFromOffset(offset, 1, count1, cx1, cy1, r1, c1, s1, width1, height1)) return;
  // The text counts this centre from the left edge of the full image: with width 6000, 4510
  // becomes 1510 in the right half.
  cx1 -= static_cast<float>(width / 2);
  residual = 0.0;

  // With an odd column count the last column belongs to neither half: it keeps its pixels, and its
  // mask stays 0.
  const int half = reference.cols / 2;
  cv::Mat refLeft = reference(cv::Rect(0, 0, half, reference.rows)).clone();
  cv::Mat refRight = reference(cv::Rect(half, 0, half, reference.rows)).clone();
  cv::Mat brLeft = bracket(cv::Rect(0, 0, half, bracket.rows)).clone();
  cv::Mat brRight = bracket(cv::Rect(half, 0, half, bracket.rows)).clone();
  cv::Mat maskLeft, maskRight;
  double lensResidual = 0.0;
  cv::Matx33d rotationLeft, rotationRight;
  AlignLensImage(refLeft, brLeft, maskLeft, cx0, cy0, s0, r0, c0, lensResidual, &rotationLeft);
  // Each call overwrites `lensResidual`, so the maximum is taken after each lens.
  residual = std::max(residual, lensResidual);
  AlignLensImage(refRight, brRight, maskRight, cx1, cy1, s1, r1, c1, lensResidual, &rotationRight);
  residual = std::max(residual, lensResidual);
  if (rotations) *rotations = {rotationLeft, rotationRight};
  brLeft.copyTo(bracket(cv::Rect(0, 0, brLeft.cols, brLeft.rows)));
  brRight.copyTo(bracket(cv::Rect(brLeft.cols, 0, brRight.cols, brRight.rows)));
  mask = cv::Mat::zeros(bracket.size(), CV_8UC1);
  maskLeft.copyTo(mask(cv::Rect(0, 0, maskLeft.cols, maskLeft.rows)));
  maskRight.copyTo(mask(cv::Rect(maskLeft.cols, 0, maskRight.cols, maskRight.rows)));
}

}  // namespace rir
