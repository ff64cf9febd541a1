// The person tracks around a tracked person and their assignment.
#include "bva/stapleLt/detection_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/core/utils/logger.hpp>

#include "bva/geometry/box_geometry.h"

namespace bva {

namespace {
double Area(const cv::Rect2d& b) { return b.width * b.height; }
}  // namespace

// The union is the sum of both areas less the shared part: two 10 x 10 boxes sharing 5 x 10 give
// 50 / (200 - 50) = 0.33.
double TrackIoU(const cv::Rect2d& a, const cv::Rect2d& b) {
  const double i = Area(BoxIntersection(a, b));
  const double u = Area(a) + Area(b) - i;
  if (u > 0) return i / u;
  // Boxes without area have nothing in common: an IoU of 0, not a division
  // by the machine epsilon.
  CV_LOG_WARNING(NULL, " object tracking: you've got union_area casted to 0.");
  return 0.0;
}

// ---------------------------------------------------------------- Munkres

std::vector<int> Munkres::Solve(const Eigen::MatrixXd& cost) {
  const int rows = int(cost.rows()), cols = int(cost.cols());
  // The method needs a square matrix, so missing rows or columns are padded with the largest cost.
  // The padding is the same everywhere, so it favours no real pair. maxCoeff needs at least one
  // entry, hence the guard.
  n_ = std::max(rows, cols);
  std::vector<int> pairing(size_t(rows), -1);
  if (n_ == 0) return pairing;
  const double largest = (rows > 0 && cols > 0) ? cost.maxCoeff() : 0.0;
  work_ = Eigen::MatrixXd::Constant(n_, n_, largest);
  work_.topLeftCorner(rows, cols) = cost;
  // Infinite costs would break the subtractions below, so each becomes one more than the largest
  // finite cost, or 0 when nothing is finite.
  double finiteMax = -std::numeric_limits<double>::infinity();
  bool anyFinite = false;
  for (int r = 0; r < n_; ++r)
    for (int c = 0; c < n_; ++c)
      if (std::isfinite(work_(r, c))) {
        finiteMax = anyFinite ? std::max(finiteMax, work_(r, c)) : work_(r, c);
        anyFinite = true;
      }
  for (int r = 0; r < n_; ++r)
    for (int c = 0; c < n_; ++c)
      if (std::isinf(work_(r, c))) work_(r, c) = anyFinite ? finiteMax + 1 : 0.0;
  // Taking the minimum off each column, then each row, leaves exact zeros to pair on. Costs 0.2
  // 0.9 / 0.8 0.3 become 0 0.6 / 0.6 0, and the diagonal is starred at once. Only positive minima
  // are taken off, which suits the 0 to 1 costs that AssignOthers passes.
  for (int c = 0; c < n_; ++c) {
    const double m = work_.col(c).minCoeff();
    if (m > 0) work_.col(c).array() -= m;
  }
  for (int r = 0; r < n_; ++r) {
    const double m = work_.row(r).minCoeff();
    if (m > 0) work_.row(r).array() -= m;
  }
  marks_ = Eigen::MatrixXi::Zero(n_, n_);
  rowCovered_.assign(size_t(n_), 0);
  colCovered_.assign(size_t(n_), 0);
  for (int r = 0; r < n_; ++r)
    for (int c = 0; c < n_; ++c)
      if (work_(r, c) == 0 && StarInRow(r) < 0 && StarInCol(c) < 0) marks_(r, c) = 1;

  // Each round adds one starred zero. No two stars share a row or column, so n_ covered columns
  // mean a complete pairing.
  while (true) {
    // Cover the columns of the starred zeros.
    int covered = 0;
    for (int c = 0; c < n_; ++c) {
      colCovered_[size_t(c)] = StarInCol(c) >= 0;
      covered += colCovered_[size_t(c)];
    }
    if (covered >= n_) break;
    while (true) {
      int r = -1, c = -1;
      if (!FindUncoveredZero(r, c)) {
        // With no uncovered zero left, the smallest uncovered cost h is added to covered rows and
        // taken off uncovered columns. That makes a new uncovered zero, while starred zeros stay
        // zero and the best pairing does not change.
        double h = std::numeric_limits<double>::infinity();
        for (int i = 0; i < n_; ++i)
          for (int j = 0; j < n_; ++j)
            if (!rowCovered_[size_t(i)] && !colCovered_[size_t(j)]) h = std::min(h, work_(i, j));
        for (int i = 0; i < n_; ++i)
          if (rowCovered_[size_t(i)]) work_.row(i).array() += h;
        for (int j = 0; j < n_; ++j)
          if (!colCovered_[size_t(j)]) work_.col(j).array() -= h;
        continue;
      }
      marks_(r, c) = 2;
      const int star = StarInRow(r);
      // The row already has a star, so this zero cannot simply be starred. Covering the row and
      // freeing the star's column lets the search look for another place for that star.
      if (star >= 0) {
        rowCovered_[size_t(r)] = 1;
        colCovered_[size_t(star)] = 0;
        continue;
      }
      // The alternating path from the primed zero.
      std::vector<std::pair<int, int>> path{{r, c}};
      // From the primed zero, step to the star in its column, then to the prime in that star's
      // row, until a column has no star. The prime is there because a starred column is uncovered
      // only after a zero in the star's row was primed.
      while (true) {
        const int sr = StarInCol(path.back().second);
        if (sr < 0) break;
        path.emplace_back(sr, path.back().second);
        path.emplace_back(sr, PrimeInRow(sr));
      }
      // Flipping the path turns its primes into stars and its stars into plain zeros, a gain of
      // one star. Primes at (0,1) and (1,0) around a star at (1,1) become two stars.
      for (const auto& [pr, pc] : path) marks_(pr, pc) = marks_(pr, pc) == 1 ? 0 : 1;
      for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j)
          if (marks_(i, j) == 2) marks_(i, j) = 0;
      std::fill(rowCovered_.begin(), rowCovered_.end(), 0);
      std::fill(colCovered_.begin(), colCovered_.end(), 0);
      break;
    }
  }
  // Pairs with a padded row or column are dropped; such a real row keeps -1.
  for (int r = 0; r < rows; ++r) {
    const int c = StarInRow(r);
    if (c >= 0 && c < cols) pairing[size_t(r)] = c;
  }
  return pairing;
}

bool Munkres::FindUncoveredZero(int& row, int& col) const {
  for (int r = 0; r < n_; ++r) {
    if (rowCovered_[size_t(r)]) continue;
    for (int c = 0; c < n_; ++c) {
      // The exact comparison works because a zero arises from subtracting a minimum from itself.
      if (!colCovered_[size_t(c)] && work_(r, c) == 0) {
        row = r;
        col = c;
        return true;
      }
    }
  }
  return false;
}

int Munkres::StarInRow(int row) const {
  for (int c = 0; c < n_; ++c)
    if (marks_(row, c) == 1) return c;
  return -1;
}

int Munkres::StarInCol(int col) const {
  for (int r = 0; r < n_; ++r)
    if (marks_(r, col) == 1) return r;
  return -1;
}

int Munkres::PrimeInRow(int row) const {
  for (int c = 0; c < n_; ++c)
    if (marks_(row, c) == 2) return c;
  return -1;
}

// ------------------------------------------------------ DetectionTracker

int DetectionTracker::Init(const cv::Mat& frame, const std::vector<ObjectDetection>& detections, int index) {
  // SearchRegion clips to this frame size, so Init must come before Update. The index must be
  // valid for the detections, as it is not checked here.
  frameWidth = frame.cols;
  frameHeight = frame.rows;
  const cv::Rect2d box = detections[size_t(index)].box;
  selfTrack = std::make_shared<PersonTrackSeq>(nextId, box);
  cv::Rect2d scratch;
  // Running one update on the same detections starts the tracks of the other persons near the
  // target.
  Update(frame, box, detections, scratch);
  return 0;
}

cv::Rect2d DetectionTracker::SearchRegion(const cv::Rect2d& box) const {
  const long cx = std::lround(box.x + box.width / 2), cy = std::lround(box.y + box.height / 2);
  // A 40 x 80 box centred on (100, 100) in a 640 x 480 frame gets half sizes 60 and 120, so the
  // region runs from x 40 to 160 and y 0 to 220.
  const long hw = long(int(searchScale * box.width)) / 2, hh = long(int(searchScale * box.height)) / 2;
  long x0 = cx - hw, y0 = cy - hh;
  if (x0 <= 0) x0 = 0;
  if (y0 <= 0) y0 = 0;
  const long x1 = std::min(cx + hw, long(frameWidth) - 1), y1 = std::min(cy + hh, long(frameHeight) - 1);
  return {double(std::min(x0, x1)), double(std::min(y0, y1)), double(std::labs(x1 - x0)), double(std::labs(y1 - y0))};
}

int DetectionTracker::Update(const cv::Mat&, const cv::Rect2d& box, const std::vector<ObjectDetection>& detections,
                             cv::Rect2d& result) {
  const int r = Associate(SearchRegion(box), box, detections);
  // On the other codes the caller's result is left untouched; the self track may then have no
  // boxes at all.
  if (r == 0 || r == 37) {
    result = selfTrack->boxes.back();
    CV_LOG_INFO(NULL, "update self box.");
  }
  return r;
}

int DetectionTracker::Associate(const cv::Rect2d& region, const cv::Rect2d& box,
                                const std::vector<ObjectDetection>& detections) {
  selfTrack->updated = false;
  // The given box goes in first, so a matched detection added by AssignSelf becomes the last box,
  // which is the one read afterwards.
  selfTrack->boxes.push_back(box);
  for (auto& t : otherTracks) t->updated = false;
  std::vector<ObjectDetection> candidates;
  for (const ObjectDetection& d : detections)
    if (d.score > minScore && Area(BoxIntersection(d.box, region)) > 0) candidates.push_back(d);
  if (candidates.empty()) return 30;
  int r = AssignSelf(box, candidates);
  std::vector<std::shared_ptr<PersonTrackSeq>> matched, created;
  AssignOthers(candidates, matched, created);
  auto nearby = [](const std::shared_ptr<PersonTrackSeq>& t) { return t->relation == 2 || t->relation == 3; };
  if (!selfTrack->updated) {
    // The relations read here are still those of the previous frame, as they are recomputed only
    // further down.
    r = std::any_of(otherTracks.begin(), otherTracks.end(), nearby) ? 36 : 35;
    otherTracks.clear();
    selfTrack->boxes.clear();
  } else {
    for (const auto& t : otherTracks) {
      // A neighbour that was close or overlapping and now has no detection counts as covering the
      // target. The loop must end here, since clearing the list invalidates its iterators.
      if (nearby(t) && !t->updated) {
        otherTracks.clear();
        selfTrack->boxes.clear();
        r = 36;
        break;
      }
    }
  }
  if (r != 0) return r;
  // Unmatched tracks that were unrelated or far are dropped here.
  otherTracks = matched;
  otherTracks.insert(otherTracks.end(), created.begin(), created.end());
  bool overlap = false, close = false;
  const cv::Rect2d s = selfTrack->boxes.back();
  for (auto& t : otherTracks) {
    const cv::Rect2d a = t->boxes.back();
    // Someone much smaller than the target in the picture is ignored: 60 x 200 against 100 x 200
    // is 0.6.
    if (Area(a) / Area(s) <= 0.7) {
      t->relation = 0;
      continue;
    }
    const double i = TrackIoU(a, s);
    cv::Rect2d u;
    if (a.width <= 0 || a.height <= 0)
      u = s;
    else if (s.width <= 0 || s.height <= 0)
      u = a;
    else
      u = a | s;
    // The larger of the horizontal and vertical gaps. Boxes spanning x 0 to 50 and 53 to 103,
    // level with each other, give 103 - 50 - 50 = 3, within nearGap.
    const double g = std::max({0.0, u.width - a.width - s.width, u.height - a.height - s.height});
    if (i >= overlapIoU) {
      if (t->boxes.size() == 1) {
        t->relation = 0;
        overlap = false;
      } else {
        t->relation = 3;
        overlap = true;
      }
    } else if (g <= nearGap) {
      t->relation = 2;
      close = true;
    } else {
      t->relation = 1;
    }
  }
  return overlap ? 36 : close ? 37 : 0;
}

int DetectionTracker::AssignSelf(const cv::Rect2d& box, std::vector<ObjectDetection>& candidates) {
  if (candidates.empty()) return 30;
  size_t best = 0;
  double bestIoU = -1;
  for (size_t k = 0; k < candidates.size(); ++k) {
    const double v = BoxIoU(candidates[k].box, box);
    if (v > bestIoU) {
      bestIoU = v;
      best = k;
    }
  }
  // Even the best overlap must exceed 0.1, or the target counts as not found.
  if (bestIoU <= 0.1) {
    CV_LOG_WARNING(NULL, "assign self fail, iou too small:" << bestIoU);
    return 35;
  }
  selfTrack->boxes.push_back(candidates[best].box);
  selfTrack->updated = true;
  // The target's detection is removed so that AssignOthers cannot give it to another person.
  candidates.erase(candidates.begin() + long(best));
  CV_LOG_INFO(NULL, "assign self success");
  return 0;
}

void DetectionTracker::AssignOthers(std::vector<ObjectDetection>& candidates,
                                    std::vector<std::shared_ptr<PersonTrackSeq>>& matched,
                                    std::vector<std::shared_ptr<PersonTrackSeq>>& created) {
  if (!candidates.empty() && !otherTracks.empty()) {
    Eigen::MatrixXd cost(long(otherTracks.size()), long(candidates.size()));
    for (size_t t = 0; t < otherTracks.size(); ++t)
      for (size_t c = 0; c < candidates.size(); ++c)
        cost(long(t), long(c)) = 1.0 - TrackIoU(otherTracks[t]->boxes.back(), candidates[c].box);
    Munkres solver;
    const std::vector<int> pairing = solver.Solve(cost);
    std::vector<char> marked(candidates.size(), 0);
    for (size_t c = 0; c < candidates.size(); ++c) {
      for (size_t t = 0; t < otherTracks.size(); ++t) {
        // The solver pairs as many as it can, even boxes that do not touch. A pair with IoU 0.05
        // is refused here, and its detection starts a new track below.
        if (pairing[t] != int(c) || 1.0 - cost(long(t), long(c)) < 0.1) continue;
        otherTracks[t]->boxes.push_back(candidates[c].box);
        otherTracks[t]->updated = true;
        matched.push_back(otherTracks[t]);
        marked[c] = 1;
      }
    }
    std::vector<ObjectDetection> rest;
    for (size_t c = 0; c < candidates.size(); ++c)
      if (!marked[c]) rest.push_back(candidates[c]);
    candidates.swap(rest);
  }
  for (const ObjectDetection& d : candidates) created.push_back(std::make_shared<PersonTrackSeq>(++nextId, d.box));
}

}  // namespace bva
