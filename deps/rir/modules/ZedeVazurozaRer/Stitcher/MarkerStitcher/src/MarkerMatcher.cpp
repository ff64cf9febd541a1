/*
 * Finds point pairs that show the same detail in two views. Two detectors feed one pooled pair
 * list through mutual nearest-neighbour matching, and three filters then thin it in turn:
 * agreement in displacement, a RANSAC homography and a patch correlation. The two lists of a pair
 * set run in parallel, entry i of one belonging to entry i of the other, so the filters keep or
 * drop both entries together. Coordinates stay relative to the cropped regions until the last step
 * adds the region origins. Exceptions raised while matching are logged instead of reaching the
 * caller.
 */
#include "MarkerStitcher/MarkerMatcher.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "features2d/surf.hpp"
#include "llog/llog.h"

namespace cor {
namespace {

// Whole-degree direction of (dx, dy), 0..359, rounded to the nearest degree.
int directionBin(float dx, float dy) {
  // atan2 gives -180..180, so adding 360 keeps the fmod argument positive, and the extra half
  // turns truncation into rounding: -90 degrees becomes 270.5 and lands in bin 270.
  return static_cast<int>(std::fmod(std::atan2(dy, dx) * 180.0f / 3.1415927f + 360.5f, 360.0f));
}

// The corner of the patch centred on p: the centre less the half side,
// truncated towards zero.
cv::Point patchCorner(const cv::Point2f& p) {
  return {static_cast<int>(p.x - MarkerMatcher::kPatchHalf), static_cast<int>(p.y - MarkerMatcher::kPatchHalf)};
}

// An OpenCV crop that leaves the image throws, and inside verifyByTemplate one throw would discard
// all pairs; this test lets a border point fail on its own.
bool patchInside(const cv::Point& corner, const cv::Mat& image) {
  const int n = MarkerMatcher::kPatchSize;
  return corner.x >= 0 && corner.x + n <= image.cols && corner.y >= 0 && corner.y + n <= image.rows;
}

}  // namespace

MarkerMatcher::MarkerMatcher()
    : akaze_(cv::AKAZE::create()),
      surf_(cv::cor::features2d::SURF::create(100.0, 4, 3, false, false)),
      matcher_(cv::DescriptorMatcher::create("BruteForce")) {}

MarkerMatcher::~MarkerMatcher() = default;

// The rectangle of viewA is used for both views, so viewB must be at least as large; with a
// smaller one the crop throws, matchRegions logs it, and both lists stay empty.
void MarkerMatcher::match(const cv::Mat& viewA, const cv::Mat& viewB, Points& pointsA, Points& pointsB) {
  pointsA.clear();
  pointsB.clear();
  const cv::Rect whole(0, 0, viewA.cols, viewA.rows);
  matchRegions(viewA, viewB, whole, whole, pointsA, pointsB);
}

// Appends to pointsA and pointsB without clearing them, so calls for several regions can
// accumulate. Returns 1 when the chain ran through, even if no pair survived, and 0 after an
// exception. The outputs are not touched before the final append.
int MarkerMatcher::matchRegions(const cv::Mat& viewA, const cv::Mat& viewB, const cv::Rect& regionA,
                                const cv::Rect& regionB, Points& pointsA, Points& pointsB) {
  try {
    const cv::Mat cropA = viewA(regionA);
    const cv::Mat cropB = viewB(regionB);
    // Declared outside the detector loop so that the pairs of both detectors pile up and the
    // filters judge them as one set.
    Points pairsA, pairsB;
    std::vector<cv::KeyPoint> keypointsA, keypointsB;
    cv::Mat descriptorsA, descriptorsB;
    for (cv::Feature2D* detector : {static_cast<cv::Feature2D*>(akaze_.get()), surf_.get()}) {
      keypointsA.clear();
      keypointsB.clear();
      detector->detectAndCompute(cropA, cv::noArray(), keypointsA, descriptorsA, false);
      detector->detectAndCompute(cropB, cv::noArray(), keypointsB, descriptorsB, false);
      crossCheckMatch(descriptorsA, descriptorsB, keypointsA, keypointsB, pairsA, pairsB);
    }
    // The cheap displacement vote goes first, which leaves RANSAC a larger share of good pairs;
    // the patch comparison then runs on the few that remain.
    filterByDirection(pairsA, pairsB);
    filterByHomography(pairsA, pairsB);
    verifyByTemplate(cropA, cropB, pairsA, pairsB);
    appendPairs(regionA, regionB, pairsA, pairsB, pointsA, pointsB);
    return 1;
  } catch (const std::exception& e) {
    LLOG(WARNING) << "marker matching failed: " << e.what();
  } catch (...) {
    LLOG(WARNING) << "marker matching failed";
  }
  return 0;
}

// Keeps a pair when each descriptor is the other's nearest neighbour: if A3 is closest to B7, B7
// must also be closest to A3. Exceptions are caught here so that trouble with one detector does
// not cost the pairs of the other.
void MarkerMatcher::crossCheckMatch(const cv::Mat& descriptorsA, const cv::Mat& descriptorsB,
                                    const std::vector<cv::KeyPoint>& keypointsA,
                                    const std::vector<cv::KeyPoint>& keypointsB, Points& pairsA, Points& pairsB) {
  if (keypointsA.empty() || keypointsB.empty()) return;
  try {
    std::vector<cv::DMatch> mAB, mBA;
    matcher_->match(descriptorsA, descriptorsB, mAB);
    matcher_->match(descriptorsB, descriptorsA, mBA);
    for (const cv::DMatch& m : mAB) {
      const int qa = m.queryIdx;
      const int tb = m.trainIdx;
      // Indexing mBA by tb relies on the matcher returning one match per query, in query order;
      // the range test covers a shorter result.
      if (tb < 0 || tb >= static_cast<int>(mBA.size()) || mBA[tb].trainIdx != qa) continue;
      pairsA.push_back(keypointsA.at(qa).pt);
      pairsB.push_back(keypointsB.at(tb).pt);
    }
  } catch (const std::exception& e) {
    LLOG(WARNING) << "cross-check matching failed: " << e.what();
  }
}

// Each shift narrows the lists further, so a pair must agree with the majority from eight
// reference points. This also tests displacement length: (10, 0) and (60, 0) share a direction,
// but less (0, 220) they fall in bins 273 and 285 and can't both survive.
void MarkerMatcher::filterByDirection(Points& pairsA, Points& pairsB) {
  static const cv::Point2f kShifts[8] = {{220, 0}, {-220, 0}, {0, 220}, {0, -220},
                                         {200, 0}, {-200, 0}, {0, 200}, {0, -200}};
  try {
    for (const cv::Point2f& shift : kShifts) filterByShiftedDirection(pairsA, pairsB, shift);
  } catch (const std::exception& e) {
    LLOG(WARNING) << "direction filter failed: " << e.what();
  }
}

void MarkerMatcher::filterByShiftedDirection(Points& pairsA, Points& pairsB, const cv::Point2f& shift) {
  const size_t n = std::min(pairsA.size(), pairsB.size());
  std::vector<int> bins(n);
  int histogram[360] = {};
  for (size_t i = 0; i < n; ++i) {
    const float dx = pairsA[i].x - pairsB[i].x - shift.x;
    const float dy = pairsA[i].y - pairsB[i].y - shift.y;
    bins[i] = directionBin(dx, dy);
    ++histogram[bins[i]];
  }
  // The strict comparison below lets the lowest bin win a tie.
  int dominant = 0;
  for (int b = 1; b < 360; ++b)
    if (histogram[b] > histogram[dominant]) dominant = b;
  Points keptA, keptB;
  for (size_t i = 0; i < n; ++i) {
    int delta = std::abs(bins[i] - dominant);
    // Bins form a circle: 358 and 1 differ by 357, which becomes 3, so both count as near.
    if (delta > 180) delta = 360 - delta;
    if (delta < 5) {
      keptA.push_back(pairsA[i]);
      keptB.push_back(pairsB[i]);
    }
  }
  pairsA.swap(keptA);
  pairsB.swap(keptB);
}

// Uses the homography solely for its inlier mask, with a tolerance of 3 pixels. Fewer than 7
// pairs, lists of unequal length or an empty mask leave both lists empty.
void MarkerMatcher::filterByHomography(Points& pairsA, Points& pairsB) {
  const Points srcA = std::move(pairsA);
  const Points srcB = std::move(pairsB);
  // A moved-from vector has no guaranteed content, so it is cleared before being refilled.
  pairsA.clear();
  pairsB.clear();
  if (srcA.size() < 7 || srcB.size() != srcA.size()) return;
  std::vector<uchar> mask;
  cv::findHomography(srcA, srcB, cv::RANSAC, 3.0, mask);
  for (size_t i = 0; i < mask.size() && i < srcA.size(); ++i) {
    if (!mask[i]) continue;
    pairsA.push_back(srcA[i]);
    pairsB.push_back(srcB[i]);
  }
}

float MarkerMatcher::templateScore(const cv::Mat& imageA, const cv::Mat& imageB, const cv::Point2f& pointA,
                                   const cv::Point2f& pointB) {
  const cv::Point cornerA = patchCorner(pointA);
  const cv::Point cornerB = patchCorner(pointB);
  // -1 lies below the 0..1 that normalised correlation gives for non-negative pixels, so it can't
  // be mistaken for a measured score.
  if (!patchInside(cornerA, imageA) || !patchInside(cornerB, imageB)) return -1.0f;
  const cv::Mat patchA = imageA(cv::Rect(cornerA, cv::Size(kPatchSize, kPatchSize)));
  const cv::Mat patchB = imageB(cv::Rect(cornerB, cv::Size(kPatchSize, kPatchSize)));
  cv::Mat score;
  // Image and template have the same size, so the result is a single value at (0, 0).
  cv::matchTemplate(patchA, patchB, score, cv::TM_CCORR_NORMED);
  return score.at<float>(0, 0);
}

void MarkerMatcher::verifyByTemplate(const cv::Mat& imageA, const cv::Mat& imageB, Points& pairsA,
                                     Points& pairsB) {
  Points keptA, keptB;
  try {
    const size_t n = std::min(pairsA.size(), pairsB.size());
    for (size_t i = 0; i < n; ++i) {
      if (!passesTemplateScore(templateScore(imageA, imageB, pairsA[i], pairsB[i]))) continue;
      keptA.push_back(pairsA[i]);
      keptB.push_back(pairsB[i]);
    }
  } catch (const std::exception& e) {
    // Unverified pairs must not pass on as verified.
    LLOG(WARNING) << "template verification failed: " << e.what();
    keptA.clear();
    keptB.clear();
  }
  // Runs after a failure too, when the kept lists are empty, so the caller then gets no pairs.
  pairsA.swap(keptA);
  pairsB.swap(keptB);
}

void MarkerMatcher::appendPairs(const cv::Rect& regionA, const cv::Rect& regionB, const Points& pairsA,
                                const Points& pairsB, Points& pointsA, Points& pointsB) {
  // A lone pair is dropped, as are lists that have lost their pairing.
  if (pairsA.size() < 2 || pairsB.size() != pairsA.size()) return;
  const cv::Point2f originA(static_cast<float>(regionA.x), static_cast<float>(regionA.y));
  const cv::Point2f originB(static_cast<float>(regionB.x), static_cast<float>(regionB.y));
  for (size_t i = 0; i < pairsA.size(); ++i) {
    pointsA.push_back(originA + pairsA[i]);
    pointsB.push_back(originB + pairsB[i]);
  }
}

}  // namespace cor
