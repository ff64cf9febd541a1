/*
 * Runs a flat image detector on a 360 degree panorama by cutting it into views, detecting in each
 * and mapping the boxes back. Detect fills the per-view lists and hands them to
 * MergeViewDetections, which comes in two forms: SphericalDetector maps everything and lets
 * SuppressOverlaps thin out duplicates, while MultiViewDetector first links detections of the same
 * object in neighbouring views through SolveAssignment and keeps the best of each chain. The
 * position of a list is its view number throughout, so empty views must keep their place. The view
 * images and raw detections of the last call stay in members, and DrawDebug reads the images.
 */
#include "bva/farsight/spherical_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "bva/draw/debug_draw.h"

namespace bva {

const std::vector<std::string>& AnalysisClasses() {
  // A function-local static, so the returned reference stays valid after the call.
  static const std::vector<std::string> classes{"person", "car", "dog"};
  return classes;
}

// Compares labels exactly and keeps the input order. An empty class list keeps nothing here, which
// is why Detect skips the call when target_classes is empty.
std::vector<ObjectDetection> FilterDetectionsByClass(const std::vector<ObjectDetection>& detections,
                                                     const std::vector<std::string>& classes) {
  std::vector<ObjectDetection> kept;
  for (const ObjectDetection& d : detections) {
    if (std::find(classes.begin(), classes.end(), d.label) != classes.end()) kept.push_back(d);
  }
  return kept;
}

SphericalDetector::SphericalDetector(std::shared_ptr<Detector> inner, int width, int height,
                                     const SphericalDetectorConfig& cfg)
    : config(cfg), detector(std::move(inner)), ruler({width, height}, true) {
  // Reads the member because inner has been moved from. The views are square with the longer side
  // of the network input, at least 1 pixel; without a detector 416 is used.
  const auto [w, h] = detector ? detector->GetInputSize() : std::pair<int, int>(416, 416);
  projection = std::make_unique<PanoViewProjection>(cv::Size(width, height), std::max(std::max(w, h), 1), 4, 0);
}

int SphericalDetector::Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool) {
  projection->ExtractViews(image, view_images);
  // Both lists are cleared before any view runs, so results of an earlier call cannot survive.
  // After a failure view_detections holds just the views that succeeded before it.
  view_detections.clear();
  detections.clear();
  std::vector<std::vector<ObjectDetection>> perView;
  for (size_t k = 0; k < view_images.size(); k++) {
    std::vector<ObjectDetection> found;
    // A failing network is reported, not taken as a view without objects.
    const int code = detector->Detect(view_images[k], found, true);
    if (code != 0) {
      detections.clear();
      return code;
    }
    // Stored before any filtering, so boxes at the view edge and unwanted classes are still listed
    // here.
    view_detections.push_back(found);
    std::vector<ObjectDetection> inside;
    for (const ObjectDetection& d : found) {
      if (!projection->IsAtViewEdge(d.box)) inside.push_back(d);
    }
    if (!target_classes.empty()) inside = FilterDetectionsByClass(inside, target_classes);
    // Pushed even when empty, since the merge uses the position as the view number for the
    // projection.
    perView.push_back(std::move(inside));
  }
  MergeViewDetections(image, perView, detections);
  return 0;
}

void SphericalDetector::MergeViewDetections(const cv::Mat& image,
                                            const std::vector<std::vector<ObjectDetection>>& views,
                                            std::vector<ObjectDetection>& detections) {
  detections.clear();
  for (size_t k = 0; k < views.size(); k++) {
    for (const ObjectDetection& d : views[k]) {
      ObjectDetection mapped = d;
      mapped.box = projection->ViewBoxToPanorama(d.box, k);
      detections.push_back(mapped);
    }
  }
  // Drawn before the suppression, so the picture shows every mapped candidate, including those
  // about to be removed.
  if (config.draw_debug) DrawDebug(image, views, detections);
  SuppressOverlaps(detections);
}

// Soft suppression: the best remaining box lowers the scores of its neighbours instead of deleting
// them, and the threshold decides at the end. Protected boxes do not decay but still lower others
// and must still pass the threshold. A flag list of the wrong length counts as no protection.
void SphericalDetector::SuppressOverlaps(std::vector<ObjectDetection>& detections,
                                         std::vector<bool> protectedFlags) const {
  const size_t n = detections.size();
  if (protectedFlags.size() != n) protectedFlags.assign(n, false);
  std::vector<bool> processed(n, false);
  size_t passes = 0;
  do {
    long best = -1;
    float bestScore = 0.0f;
    for (size_t i = 0; i < n; i++) {
      // The comparison is strict and starts from 0, so a box with score 0 is never chosen, and on
      // equal scores the lower index goes first.
      if (!processed[i] && detections[i].score > bestScore) {
        bestScore = detections[i].score;
        best = long(i);
      }
    }
    if (best < 0) break;
    processed[size_t(best)] = true;
    for (size_t j = 0; j < n; j++) {
      if (processed[j] || protectedFlags[j]) continue;
      const double o = 1.0 - ruler.IoUDistance(detections[j].box, detections[size_t(best)].box);
      // With an overlap of 0.5 and a factor of 10 the score is multiplied by exp(-2.5), about
      // 0.082, so 0.9 falls to 0.074. Overlaps up to 0.01 change nothing.
      if (o > 0.01) detections[j].score = float(double(detections[j].score) * std::exp(-(o * o * config.suppression_factor)));
    }
    passes++;
  } while (passes + 1 < n);
  std::vector<ObjectDetection> kept;
  for (const ObjectDetection& d : detections) {
    if (double(d.score) > config.score_threshold) kept.push_back(d);
  }
  detections = std::move(kept);
}

void SphericalDetector::DrawDebug(const cv::Mat& image, const std::vector<std::vector<ObjectDetection>>& views,
                                  const std::vector<ObjectDetection>& merged) {
  std::vector<cv::Mat> parts;
  for (size_t k = 0; k < view_images.size(); k++) {
    cv::Mat copy = view_images[k].clone();
    if (k < views.size()) {
      for (size_t i = 0; i < views[k].size(); i++) {
        util::DrawDetection(views[k][i].label, -1, views[k][i].box, copy, util::PaletteColor(static_cast<long long>(i)), false,
                            true, 1, 0.5);
      }
    }
    if (k > 0) parts.push_back(cv::Mat(copy.rows, 7, copy.type(), cv::Scalar::all(255)));
    parts.push_back(copy);
  }
  cv::Mat strip;
  cv::hconcat(parts, strip);
  const int pad = image.cols / 2;
  cv::Mat wide;
  // Repeats half the panorama on both sides, so a box crossing the seam is drawn in one piece. The
  // two lines below mark where the real image begins and ends.
  cv::copyMakeBorder(image, wide, 0, 0, pad, pad, cv::BORDER_WRAP);
  const double W = double(ruler.Width());
  cv::line(wide, {pad, 0}, {pad, wide.rows - 1}, cv::Scalar(255, 0, 0), 2);
  cv::line(wide, {int(std::lround(pad + W)), 0}, {int(std::lround(pad + W)), wide.rows - 1}, cv::Scalar(255, 0, 0), 2);
  for (const ObjectDetection& d : merged) {
    // Wraps the box centre into the panorama: with W = 1920, a box at x = -70 of width 100 has its
    // centre at -20, which becomes 1900.
    const double u = std::fmod(d.box.x + d.box.width / 2 + W, W);
    util::DrawDetection(d.label, -1, {u - d.box.width / 2 + pad, d.box.y, d.box.width, d.box.height}, wide,
                        cv::Scalar(0, 0, 255), false, true, 1, 0.5);
  }
  cv::Mat scaled;
  // vconcat needs equal widths, so the strip of views is scaled to the widened panorama with its
  // aspect ratio kept.
  cv::resize(strip, scaled, cv::Size(wide.cols, wide.cols * strip.rows / strip.cols), 0, 0, cv::INTER_LINEAR);
  cv::vconcat(std::vector<cv::Mat>{scaled, cv::Mat(5, scaled.cols, scaled.type(), cv::Scalar::all(255)), wide},
              debug_image);
}

// Minimum-cost assignment on a square matrix by shortest augmenting paths. rowSolution[i] is the
// column of row i and columnSolution its inverse. The potentials u and v keep every reduced cost
// cost - u - v at zero or above, and matched pairs at zero, up to rounding.
double SolveAssignment(const std::vector<std::vector<double>>& cost, std::vector<int>& rowSolution,
                       std::vector<int>& columnSolution) {
  const int n = int(cost.size());
  rowSolution.assign(static_cast<size_t>(n), -1);
  columnSolution.assign(static_cast<size_t>(n), -1);
  if (n == 0) return 0.0;
  std::vector<double> u(static_cast<size_t>(n)), v(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) u[size_t(i)] = *std::min_element(cost[size_t(i)].begin(), cost[size_t(i)].end());
  for (int j = 0; j < n; j++) {
    double m = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; i++) m = std::min(m, cost[size_t(i)][size_t(j)] - u[size_t(i)]);
    v[size_t(j)] = m;
  }
  // Greedy start on pairs with zero reduced cost. The tolerance absorbs rounding. For {{1, 2}, {2,
  // 4}}, u is {1, 2} and v is {0, 1}; row 0 takes column 0 and row 1 stays free.
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      if (columnSolution[size_t(j)] < 0 && std::abs(cost[size_t(i)][size_t(j)] - u[size_t(i)] - v[size_t(j)]) < 1e-10) {
        rowSolution[size_t(i)] = j;
        columnSolution[size_t(j)] = i;
        break;
      }
    }
  }
  std::vector<double> d(static_cast<size_t>(n));
  std::vector<int> predecessor(static_cast<size_t>(n));
  std::vector<char> visited(static_cast<size_t>(n));
  // Each free row grows a shortest-path tree over the columns, as in Dijkstra's algorithm, until
  // it reaches a free column. In the example row 1 reaches column 0 at 0, and from there column 1
  // at 0 through row 0.
  for (int f = 0; f < n; f++) {
    if (rowSolution[size_t(f)] >= 0) continue;
    for (int j = 0; j < n; j++) {
      d[size_t(j)] = cost[size_t(f)][size_t(j)] - u[size_t(f)] - v[size_t(j)];
      predecessor[size_t(j)] = -1;
      visited[size_t(j)] = 0;
    }
    int c = -1;
    while (true) {
      c = -1;
      for (int j = 0; j < n; j++) {
        if (!visited[size_t(j)] && (c < 0 || d[size_t(j)] < d[size_t(c)])) c = j;
      }
      // A free row reaches a free column before every column is visited, as
      // long as the matching is consistent; never index with -1 if it is not.
      if (c < 0) break;
      visited[size_t(c)] = 1;
      const int r = columnSolution[size_t(c)];
      if (r < 0) break;
      for (int j = 0; j < n; j++) {
        if (visited[size_t(j)]) continue;
        // Length of the path that takes column c from its row r and moves r on to column j.
        const double a = cost[size_t(r)][size_t(j)] + d[size_t(c)] - u[size_t(r)] - v[size_t(j)];
        if (d[size_t(j)] > a) {
          d[size_t(j)] = a;
          predecessor[size_t(j)] = c;
        }
      }
    }
    // Shifts the potentials of the finished columns and their rows before the matching changes, as
    // columnSolution must still name the old partners.
    for (int j = 0; j < n; j++) {
      if (!visited[size_t(j)] || j == c) continue;
      const double delta = d[size_t(j)] - d[size_t(c)];
      v[size_t(j)] += delta;
      u[size_t(columnSolution[size_t(j)])] -= delta;
    }
    if (c < 0) continue;
    u[size_t(f)] += d[size_t(c)];
    int j = c;
    // Walks the path back, moving each row on to the next column, and gives the first column to f.
    // In the example row 0 moves to column 1 and row 1 gets column 0, a total of 4.
    while (predecessor[size_t(j)] >= 0) {
      const int p = predecessor[size_t(j)];
      columnSolution[size_t(j)] = columnSolution[size_t(p)];
      rowSolution[size_t(columnSolution[size_t(j)])] = j;
      j = p;
    }
    columnSolution[size_t(j)] = f;
    rowSolution[size_t(f)] = j;
  }
  double total = 0;
  for (int i = 0; i < n; i++)
    if (rowSolution[size_t(i)] >= 0) total += cost[size_t(i)][size_t(rowSolution[size_t(i)])];
  return total;
}

void MultiViewDetector::MergeViewDetections(const cv::Mat& image,
                                            const std::vector<std::vector<ObjectDetection>>& views,
                                            std::vector<ObjectDetection>& detections) {
  const size_t N = views.size();
  std::vector<std::vector<int>> next(N), previous(N);
  for (size_t k = 0; k < N; k++) {
    const size_t w = (k + 1) % N;
    const int nk = int(views[k].size()), nw = int(views[w].size());
    if (nk > 0 && nw > 0) {
      const int n = nk + nw;
      // The extra rows and columns at 0.5 stand for having no partner. Leaving two detections
      // single costs 0.5 + 0.5, pairing them costs their own value plus 0.5, so a pair forms only
      // below 0.5.
      std::vector<std::vector<double>> cost(size_t(n), std::vector<double>(size_t(n), 0.5));
      for (int j = 0; j < nk; j++) {
        const Direction dj = projection->ViewBoxDirection(views[k][size_t(j)].box, k);
        for (int l = 0; l < nw; l++) {
          const Direction dl = projection->ViewBoxDirection(views[w][size_t(l)].box, w);
          // Grows with the angle between the two directions: 5 degrees gives about 0.03 and pairs,
          // 30 degrees gives about 0.66 and does not. The limit of 0.5 lies near 24 degrees.
          cost[size_t(j)][size_t(l)] = 1.0 - std::exp(-8.0 * std::abs(dj.dot(dl) - 1.0));
        }
      }
      std::vector<int> rows, cols;
      SolveAssignment(cost, rows, cols);
      next[k].assign(rows.begin(), rows.begin() + nk);
      for (int& v : next[k]) {
        // A partner index in the padding means no partner.
        if (v >= nw) v = -1;
      }
      previous[w].assign(cols.begin(), cols.begin() + nw);
      for (int& v : previous[w]) {
        if (v >= nk) v = -1;
      }
    } else if (nk > 0) {
      next[k].assign(size_t(nk), -1);
      previous[w].clear();
    } else {
      next[k].clear();
      previous[w].assign(size_t(nw), -1);
    }
  }
  detections.clear();
  std::vector<std::vector<int>> work = next;
  for (size_t o = 0; o < N; o++) {
    for (size_t u = 0; u < views[o].size(); u++) {
      // A chain starts only at a detection with a partner in the next view and none in the
      // previous one, so it is followed from its first member.
      if (work[o][u] < 0 || previous[o].size() <= u || previous[o][u] >= 0) continue;
      std::vector<std::pair<size_t, size_t>> chain{{o, u}};
      while (true) {
        const auto [view, index] = chain.back();
        const int n = work[view][index];
        if (n < 0 || chain.size() > 4 * N) break;
        chain.emplace_back((view + 1) % N, size_t(n));
      }
      size_t best = 0;
      for (size_t i = 1; i < chain.size(); i++) {
        if (views[chain[i].first][chain[i].second].score > views[chain[best].first][chain[best].second].score) best = i;
      }
      ObjectDetection chosen = views[chain[best].first][chain[best].second];
      chosen.box = projection->ViewBoxToPanorama(chosen.box, chain[best].first);
      detections.push_back(chosen);
      // -2 marks chain members as used, which differs from the -1 of a detection without a next
      // partner, so the loop below skips them.
      for (const auto& [view, index] : chain) work[view][index] = -2;
    }
  }
  for (size_t i = 0; i < N; i++) {
    for (size_t j = 0; j < views[i].size(); j++) {
      if (work[i][j] < -1) continue;
      // Detections outside the chains have no confirming neighbour and are kept only if they lie
      // close enough to the view centre.
      if (projection->ViewCenterOffset(views[i][j].box) < 0.9) {
        ObjectDetection kept = views[i][j];
        kept.box = projection->ViewBoxToPanorama(kept.box, i);
        detections.push_back(kept);
      }
    }
  }
  SuppressOverlaps(detections);
  if (config.draw_debug) DrawDebug(image, views, detections);
}

}  // namespace bva
