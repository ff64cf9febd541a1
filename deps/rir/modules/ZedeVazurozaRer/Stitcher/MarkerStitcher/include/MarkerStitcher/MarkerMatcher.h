// Finds markers: pairs of positions that show the same scene point in two
// views of one size and type. Feature points of two detectors (AKAZE and SURF)
// are kept as mutual best matches, thinned by a direction vote from eight
// shifted origins and by a RANSAC homography, and each survivor is confirmed
// by the normalised cross-correlation of 50 × 50 patches.
//
// A matcher serves one task on one thread; matchers are never shared.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vector>

namespace cor {

class MarkerMatcher {
 public:
  // Pair lists: element i of the first list and element i of the second form
  // one pair. Coordinates are view pixels.
  using Points = std::vector<cv::Point2f>;

  // Side and half side of the patches that verifyByTemplate compares, and the
  // score a pair needs.
  static constexpr int kPatchSize = 50;
  static constexpr float kPatchHalf = 25.0f;
  static constexpr float kMinTemplateScore = 0.9f;

  MarkerMatcher();
  ~MarkerMatcher();
  MarkerMatcher(const MarkerMatcher&) = delete;
  MarkerMatcher& operator=(const MarkerMatcher&) = delete;

  // Clears both lists and fills them with the markers of the whole views;
  // they stay empty after a failure (logged as a warning).
  void match(const cv::Mat& viewA, const cv::Mat& viewB, Points& pointsA, Points& pointsB);

  // The markers of regionA of viewA and regionB of viewB, appended in view
  // coordinates when at least two pairs are found. 1 when it ran through, 0
  // when it caught an exception.
  int matchRegions(const cv::Mat& viewA, const cv::Mat& viewB, const cv::Rect& regionA, const cv::Rect& regionB,
                   Points& pointsA, Points& pointsB);

  // Appends the mutual best matches of the two descriptor sets.
  void crossCheckMatch(const cv::Mat& descriptorsA, const cv::Mat& descriptorsB,
                       const std::vector<cv::KeyPoint>& keypointsA, const std::vector<cv::KeyPoint>& keypointsB,
                       Points& pairsA, Points& pairsB);

  // The filters replace the lists by the pairs that survive, in order.
  void filterByDirection(Points& pairsA, Points& pairsB);
  void filterByShiftedDirection(Points& pairsA, Points& pairsB, const cv::Point2f& shift);
  void filterByHomography(Points& pairsA, Points& pairsB);
  // Keeps the pairs whose patches match (templateScore ≥ kMinTemplateScore).
  // Both lists are left empty when testing fails.
  void verifyByTemplate(const cv::Mat& imageA, const cv::Mat& imageB, Points& pairsA, Points& pairsB);

  // The normalised cross-correlation of the 50 × 50 patches centred on pointA
  // in imageA (the image) and pointB in imageB (the template); -1 when either
  // patch does not lie wholly inside its image (its corner is the centre less
  // 25, truncated towards zero). Throws what cv::matchTemplate throws.
  static float templateScore(const cv::Mat& imageA, const cv::Mat& imageB, const cv::Point2f& pointA,
                             const cv::Point2f& pointB);
  static bool passesTemplateScore(float score) { return score >= kMinTemplateScore; }

  // The last step of matchRegions: with at least two pairs, appends each pair
  // moved by its region's origin; with fewer, appends nothing.
  static void appendPairs(const cv::Rect& regionA, const cv::Rect& regionB, const Points& pairsA,
                          const Points& pairsB, Points& pointsA, Points& pointsB);

 private:
  cv::Ptr<cv::AKAZE> akaze_;
  cv::Ptr<cv::Feature2D> surf_;
  cv::Ptr<cv::DescriptorMatcher> matcher_;
};

}  // namespace cor
