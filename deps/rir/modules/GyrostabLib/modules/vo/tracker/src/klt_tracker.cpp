/*
 * Follows image points from one frame to the next and finds new ones where too few are left.
 * Tracking runs optical flow forward and back, clears the status of points that fail a
 * motion-length or a round-trip test, then refines the new positions. Detection takes corners from
 * the whole image when there are no points yet, and otherwise fills a grid cell by cell. Point
 * lists, status and errors pair up by index, so rejected points are flagged and not removed.
 */
#include "gyrostab/vo/klt_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace cor {
namespace {

// Wanted points per cell of the 4 x 4 grid: fewer along the borders, fewest
// in the corners (128 in all). Symmetric, so rows and columns read alike.
constexpr int32_t kCellTargets[4][4] = {
    {4, 8, 8, 4},
    {8, 12, 12, 8},
    {8, 12, 12, 8},
    {4, 8, 8, 4},
};
// Must stay the sum of kCellTargets: 4 x 4 + 8 x 8 + 4 x 12 = 128.
constexpr int32_t kGridFeatures = 128;
constexpr int kFastThreshold = 10;
// Compared with a squared distance, so a point may return about 0.89 pixel away from where it
// began.
constexpr double kRoundTripLimit = 0.8;  // squared pixels
constexpr size_t kMinRunLength = 10;

// Rounded to the nearest integer, halves away from zero.
cv::Point RoundedAway(const cv::Point2f& p) {
  return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

// Square neighbourhood with a strict bound: at minDist 10, offsets up to 9 on both axes conflict,
// and at 0 nothing does.
bool Near(const cv::Point& a, const cv::Point& b, int minDist) {
  return std::abs(a.x - b.x) < minDist && std::abs(a.y - b.y) < minDist;
}

bool ConflictsWith(const cv::Point& p, const std::vector<cv::Point>& points, int minDist) {
  for (const cv::Point& q : points)
    if (Near(p, q, minDist)) return true;
  return false;
}

// Strongest first; the stable sort keeps equal responses in the order they came in.
void SortByResponse(std::vector<cv::KeyPoint>& keypoints) {
  std::stable_sort(keypoints.begin(), keypoints.end(),
                   [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
}

}  // namespace

// An 11 x 11 window without a dead zone, at most 10 rounds. cornerSubPixel raises an error for a
// non-empty list if the image is smaller than 15 x 15 or has more than one channel.
void KLTTracker::refinePoints(const cv::Mat& image, std::vector<cv::Point2f>& points) {
  cornerSubPixel(image, points, cv::Size(5, 5), cv::Size(-1, -1),
                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.001));
}

// Sorts the motion lengths and cuts them into runs wherever neighbours differ by more than gap;
// runs of fewer than 10 points are rejected as outliers. With fewer than 10 points in all, every
// one is rejected. Points whose status is already 0 still count towards a run.
void KLTTracker::rejectByMotionLength(const std::vector<cv::Point2f>& prevPoints,
                                      const std::vector<cv::Point2f>& nextPoints, int imageWidth,
                                      std::vector<uint8_t>& status) {
  const size_t n = prevPoints.size();
  std::vector<std::pair<size_t, float>> lengths(n);
  for (size_t i = 0; i < n; ++i) {
    const cv::Point2f d = nextPoints[i] - prevPoints[i];
    lengths[i] = {i, std::sqrt(d.x * d.x + d.y * d.y)};
  }
  std::stable_sort(lengths.begin(), lengths.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  // The division is on integers: a width of 640 gives 21, hence a gap of about 29.7 pixels.
  const double gap = (imageWidth / 30) * std::sqrt(2.0);
  size_t begin = 0;
  for (size_t k = 1; k <= n; ++k) {
    // The k == n test must come first: it closes the last run and keeps lengths[n] from being
    // read.
    const bool runEnds = k == n || static_cast<double>(std::fabs(lengths[k].second - lengths[k - 1].second)) > gap;
    if (!runEnds) continue;
    if (k - begin < kMinRunLength)
      for (size_t m = begin; m < k; ++m) status[lengths[m].first] = 0;
    begin = k;
  }
}

void KLTTracker::rejectByRoundTrip(const std::vector<cv::Point2f>& prevPoints,
                                   const std::vector<cv::Point2f>& backPoints, const std::vector<uint8_t>& backStatus,
                                   std::vector<uint8_t>& status) {
  for (size_t i = 0; i < status.size(); ++i) {
    if (status[i] == 0) continue;
    const cv::Point2f d = backPoints[i] - prevPoints[i];
    if (backStatus[i] == 0 || d.x * d.x + d.y * d.y > kRoundTripLimit) status[i] = 0;
  }
}

void KLTTracker::track(const cv::Mat& prevImage, const cv::Mat& nextImage, const std::vector<cv::Point2f>& prevPoints,
                       std::vector<cv::Point2f>& nextPoints, std::vector<uint8_t>& status,
                       std::vector<float>& errors) const {
  // The outputs keep whatever they held before.
  if (prevPoints.empty()) return;
  // With this flag, errors receives minimum eigenvalues and not patch differences.
  cv::calcOpticalFlowPyrLK(prevImage, nextImage, prevPoints, nextPoints, status, errors, winSize, maxLevel,
                           termCriteria, cv::OPTFLOW_LK_GET_MIN_EIGENVALS, minEigThreshold);
  std::vector<cv::Point2f> backPoints;
  std::vector<uint8_t> backStatus;
  std::vector<float> backErrors;
  cv::calcOpticalFlowPyrLK(nextImage, prevImage, nextPoints, backPoints, backStatus, backErrors, winSize, maxLevel,
                           termCriteria, cv::OPTFLOW_LK_GET_MIN_EIGENVALS, minEigThreshold);
  rejectByMotionLength(prevPoints, nextPoints, prevImage.cols, status);
  rejectByRoundTrip(prevPoints, backPoints, backStatus, status);
  // Comes last because the backward flow started from the unrefined positions. Rejected points are
  // refined too, and status does not change.
  refinePoints(nextImage, nextPoints);
}

void KLTTracker::setupCellTargets() {
  cellTargets.assign(gridCols, std::vector<int32_t>(gridRows, 12));
  // The table is indexed row first, cellTargets column first. Cells beyond 4 x 4 keep the default
  // of 12.
  for (int c = 0; c < std::min(gridCols, 4); ++c)
    for (int r = 0; r < std::min(gridRows, 4); ++r) cellTargets[c][r] = kCellTargets[r][c];
  maxFeatures = kGridFeatures;
}

std::vector<std::vector<int32_t>> KLTTracker::countCellOccupancy(const std::vector<cv::Point2f>& points) const {
  std::vector<std::vector<int32_t>> counts(gridCols, std::vector<int32_t>(gridRows, 0));
  for (const cv::Point2f& p : points) {
    // Cell sizes are rounded down, so a strip at the right or bottom may belong to no cell: at 642
    // columns and 4 cells of 160, x = 641 gives column 4, which is reported and not counted.
    const int col = static_cast<int>(p.x / static_cast<float>(cellWidth));
    const int row = static_cast<int>(p.y / static_cast<float>(cellHeight));
    if (col < 0 || col >= gridCols) {
      std::printf("Warning: writing to binX out of bounds: %d >= %d\n", col, gridCols);
      continue;
    }
    if (row < 0 || row >= gridRows) {
      std::printf("Warning: writing to binY out of bounds: %d >= %d\n", row, gridRows);
      continue;
    }
    ++counts[col][row];
  }
  return counts;
}

// Appends to newPoints in the grid case and refines the whole list at the end. False means that
// the grid case selected nothing; a call that wants no points returns true.
bool KLTTracker::detect(const cv::Mat& image, const cv::Mat& mask, const std::vector<cv::Point2f>& existingPoints,
                        std::vector<cv::Point2f>& newPoints, int32_t wanted) {
  // Zero asks for a top-up to maxFeatures: 128 with 100 existing points gives 28. A negative
  // result skips both ways of detecting.
  if (wanted == 0) wanted = maxFeatures - static_cast<int32_t>(existingPoints.size());

  if (existingPoints.empty()) {
    if (wanted > 0)
      cv::goodFeaturesToTrack(image, newPoints, maxCorners, qualityLevel, minDistance, mask, blockSize,
                              useHarrisDetector, harrisK);
  } else if (wanted > 0) {
    cellWidth = image.cols / gridCols;
    cellHeight = image.rows / gridRows;
    setupCellTargets();
    const std::vector<std::vector<int32_t>> occupancy = countCellOccupancy(existingPoints);

    int minDist = static_cast<int>(std::lround(minDistance));
    std::vector<cv::Point> existing;
    existing.reserve(existingPoints.size());
    for (const cv::Point2f& p : existingPoints) existing.push_back(RoundedAway(p));

    std::vector<cv::KeyPoint> selection;
    std::vector<cv::KeyPoint> spare;
    std::vector<cv::KeyPoint> found;
    std::vector<cv::Point> accepted;
    for (int col = 0; col < gridCols; ++col) {
      for (int row = 0; row < gridRows; ++row) {
        const int need = cellTargets[col][row] - occupancy[col][row];
        if (need <= 0) continue;
        const int x0 = col * cellWidth;
        const int y0 = row * cellHeight;
        const cv::Rect cell(x0, y0, std::min((col + 1) * cellWidth, image.cols) - x0,
                            std::min((row + 1) * cellHeight, image.rows) - y0);
        found.clear();
        cv::FAST(image(cell), found, kFastThreshold, true);
        // Keypoints are still relative to the cell here, as is cellMask, so this has to run before
        // the cell's origin is added.
        if (!mask.empty()) {
          const cv::Mat cellMask = mask(cell);
          found.erase(std::remove_if(found.begin(), found.end(),
                                     [&](const cv::KeyPoint& k) {
                                       return cellMask.at<uchar>(cvRound(k.pt.y), cvRound(k.pt.x)) == 0;
                                     }),
                      found.end());
        }
        SortByResponse(found);
        accepted.clear();
        size_t k = 0;
        // Takes the strongest corners until the cell's need is met. Those too close to others, and
        // those left over, become spares with image coordinates for the fill step below.
        for (; k < found.size() && static_cast<int>(accepted.size()) < need; ++k) {
          cv::KeyPoint& kp = found[k];
          kp.pt += cv::Point2f(static_cast<float>(x0), static_cast<float>(y0));
          const cv::Point p = RoundedAway(kp.pt);
          if (ConflictsWith(p, existing, minDist) || ConflictsWith(p, accepted, minDist)) {
            spare.push_back(kp);
          } else {
            accepted.push_back(p);
            selection.push_back(kp);
          }
        }
        for (; k < found.size(); ++k) {
          found[k].pt += cv::Point2f(static_cast<float>(x0), static_cast<float>(y0));
          spare.push_back(found[k]);
        }
      }
    }

    const size_t target = static_cast<size_t>(wanted);
    if (selection.size() > target) {
      // Drops every step-th point, starting with the first, to thin evenly across cells. With 100
      // selected and 80 wanted, step is 80 / 20 + 2 = 6, so 17 go and 83 stay.
      const size_t step = target / (selection.size() - target) + 2;
      std::vector<cv::KeyPoint> kept;
      kept.reserve(selection.size());
      for (size_t i = 0; i < selection.size(); ++i)
        if (i % step != 0) kept.push_back(selection[i]);
      selection.swap(kept);
    }
    // Fills up from the spares of all cells, strongest first and without regard to cell targets,
    // at half the spacing. The chosen list grows along, so spares also keep apart from each other.
    if (selection.size() < target) {
      SortByResponse(spare);
      minDist /= 2;
      std::vector<cv::Point> chosen;
      chosen.reserve(selection.size());
      for (const cv::KeyPoint& kp : selection) chosen.push_back(RoundedAway(kp.pt));
      for (const cv::KeyPoint& kp : spare) {
        if (selection.size() >= target) break;
        const cv::Point p = RoundedAway(kp.pt);
        if (ConflictsWith(p, existing, minDist) || ConflictsWith(p, chosen, minDist)) continue;
        chosen.push_back(p);
        selection.push_back(kp);
      }
    }
    if (selection.empty()) return false;
    for (const cv::KeyPoint& kp : selection) newPoints.push_back(kp.pt);
  }

  if (!newPoints.empty()) refinePoints(image, newPoints);
  return true;
}

}  // namespace cor
