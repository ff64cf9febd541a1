/*
 * Selects the tracks whose object goes from ahead of the moving user to well behind, and records
 * when and on which side it passed. FarSightFilter first has BuildMarginDirectionMap give every
 * track frame a heading, then puts each track through a chain of rejection tests and turns each
 * survivor into a PassingCandidate. FindOcclusions runs last because it compares the survivors
 * with one another. Frame indexes must ascend within a track, as the durations and the binary
 * search rely on it.
 */
#include "bva/farsight/passing_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/core/utils/logger.hpp>

#include "bva/geometry/box_geometry.h"

namespace bva {

// Gives each frame used by a track the sample nearest in time. The samples must arrive sorted by
// timestamp, as they are not sorted here. Without samples the map stays empty and FarSightFilter
// drops every track.
void BuildMarginDirectionMap(const std::vector<MarginDirection>& directions,
                             const std::vector<std::shared_ptr<TrackSequence>>& tracks, MarginDirectionMap& map) {
  std::vector<MarginDirection> samples = directions;
  for (MarginDirection& s : samples) {
    while (s.angle > 2 * CV_PI) s.angle -= 2 * CV_PI;
    while (s.angle < 0) s.angle += 2 * CV_PI;
  }
  CV_LOG_INFO(NULL, "FarSightFilter: margin direction vector with " << samples.size()
                                                                     << " timestamps is provided. ");
  std::vector<int64_t> needed;
  for (const auto& t : tracks) needed.insert(needed.end(), t->frame_indexes.begin(), t->frame_indexes.end());
  std::sort(needed.begin(), needed.end());
  needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
  CV_LOG_INFO(NULL, "FarSightFilter: margin direction with " << needed.size() << " timestamps is needed. ");
  map.clear();
  if (samples.empty()) return;
  size_t cursor = 0;
  // Needed frames ascend, so the cursor only moves forward. With samples at 0, 10 and 20, frame 14
  // stops the cursor at 20, but 10 is 4 away against 6 and is taken; at frame 15 the tie goes to
  // 20. Frames past the end use the last sample.
  for (int64_t g : needed) {
    while (samples[cursor].timestamp < g && cursor + 1 < samples.size()) cursor++;
    size_t taken = cursor;
    if (cursor > 0 && std::llabs(samples[cursor - 1].timestamp - g) < std::llabs(samples[cursor].timestamp - g)) {
      taken = cursor - 1;
    }
    map[g] = {samples[taken].angle, samples[taken].value};
  }
}

void FindOcclusions(std::vector<PassingCandidate>& candidates) {
  for (PassingCandidate& p : candidates) {
    const TrackSequence& pt = *p.track;
    if (pt.frame_indexes.empty()) continue;
    for (const PassingCandidate& q : candidates) {
      const TrackSequence& qt = *q.track;
      if (qt.id == pt.id || q.on_right != p.on_right || q.end_index <= p.begin_index || q.begin_index >= p.end_index) {
        continue;
      }
      const int64_t s = std::max(p.begin_index, q.begin_index), e = std::min(p.end_index, q.end_index);
      // Binary search for the last own frame at or before s: with frames 10, 12, 14, 16 and s =
      // 14, lo ends at 2.
      size_t lo = 0, hi = pt.frame_indexes.size() - 1, mid = hi / 2;
      while (lo + 1 < hi) {
        if (pt.frame_indexes[mid] <= s) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
      }
      for (size_t i = lo; i < pt.frame_indexes.size() && pt.frame_indexes[i] <= e; i++) {
        const auto it = std::find(qt.frame_indexes.begin(), qt.frame_indexes.end(), pt.frame_indexes[i]);
        if (it == qt.frame_indexes.end()) continue;
        const Box& a = pt.boxes[i];
        const Box& b = qt.boxes[size_t(it - qt.frame_indexes.begin())];
        // GIoU is positive only for a substantial overlap, and the larger box counts as the one in
        // front. One such frame is enough, and the break keeps each id listed once per q.
        if (BoxGIoU(a, b) > 0 && b.width * b.height > a.width * a.height) {
          p.occluded_by.push_back(qt.id);
          break;
        }
      }
    }
  }
}

// Results are appended and the occlusion search covers the whole list, so candidates should be
// empty on entry.
void FarSightFilter(const std::vector<std::shared_ptr<TrackSequence>>& tracks,
                    const std::vector<MarginDirection>& directions, cv::Size panorama,
                    const FarSightFilterParams& params, std::vector<PassingCandidate>& candidates) {
  MarginDirectionMap map;
  BuildMarginDirectionMap(directions, tracks, map);
  const BoxRuler ruler(panorama, true);
  CV_LOG_INFO(NULL, "FarSightFilter: start filtering " << tracks.size() << " tracks.");
  const double W = panorama.width, H = panorama.height;
  for (const auto& track : tracks) {
    const TrackSequence& t = *track;
    auto drop = [&](const char* tail) { CV_LOG_INFO(NULL, "FarSightFilter: track " << t.id << tail); };
    if (map.empty()) {
      drop(" has no heading to pass, discard. ");
      continue;
    }
    const size_t n = t.frame_indexes.size();
    if (n == 0) continue;
    if (t.frame_indexes.back() - t.frame_indexes.front() > params.max_duration) {
      drop(" longer than 60 seconds, discard. ");
      continue;
    }
    std::vector<double> front(n), lateral(n);
    std::vector<Direction> centre(n);
    bool turned = false;
    Direction previousHeading;
    for (size_t j = 0; j < n; j++) {
      const double a = map[t.frame_indexes[j]].first;
      // The side vector is the heading turned by 90 degrees. For unit vectors, front is the cosine
      // of the angle to the heading: positive ahead, negative behind.
      const Direction heading(std::cos(a), std::sin(a), 0), side(-std::sin(a), std::cos(a), 0);
      centre[j] = ruler.CenterDirection(t.boxes[j]);
      front[j] = centre[j].dot(heading);
      lateral[j] = centre[j].dot(side);
      // Compares the headings of neighbouring track frames, not of the first and last one.
      if (j > 0 && previousHeading.dot(heading) < std::cos(CV_PI / 2)) turned = true;
      previousHeading = heading;
    }
    if (turned) {
      drop(" direction variation larger than 90 degree, discard. ");
      continue;
    }
    // p is the first frame in which the object is behind the user; the two duration tests below
    // measure from it.
    size_t p = 0;
    while (p < n && front[p] >= 0) p++;
    if (p == n) {
      drop(" is always in front of you, discard. ");
      continue;
    }
    // The last frame must lie more than 120 degrees off the heading: 110 degrees gives -0.34,
    // above -0.5, and is dropped, while 130 degrees gives -0.64 and stays.
    if (front[n - 1] > std::cos(2 * CV_PI / 3)) {
      drop(" passing is not complete, discard. ");
      continue;
    }
    if (t.frame_indexes[p] - t.frame_indexes[0] < params.min_before_pass) {
      drop(" appears less than 1 second before passing, discard. ");
      continue;
    }
    if (t.frame_indexes[n - 1] - t.frame_indexes[p] < params.min_after_pass) {
      drop(" appears less than 1 seconds after passing, discard. ");
      continue;
    }
    // The pass is dated by the largest box, not by p; on equal areas the earliest frame wins.
    size_t k = 0;
    double largest = -1;
    for (size_t j = 0; j < n; j++) {
      const double area = t.boxes[j].width * t.boxes[j].height;
      if (area > largest) {
        largest = area;
        k = j;
      }
    }
    if (W * params.min_area_fraction * H > largest) {
      drop(" too far away, pass. ");
      continue;
    }
    PassingCandidate c;
    c.track = track;
    c.pass_index = t.frame_indexes[k];
    c.area_fraction = largest / W / H;
    c.on_right = lateral[k] > 0;
    // Walks back from the pass until the object is more than 60 degrees away from its direction
    // there. That first frame outside is included, and without one the track's first frame is
    // used. The walk forward mirrors this.
    size_t i = k;
    while (i > 0) {
      i--;
      if (centre[i].dot(centre[k]) < std::cos(CV_PI / 3)) break;
    }
    c.begin_index = t.frame_indexes[i];
    size_t l = k;
    while (l + 1 < n) {
      l++;
      if (centre[l].dot(centre[k]) < std::cos(CV_PI / 3)) break;
    }
    c.end_index = t.frame_indexes[l];
    candidates.push_back(c);
  }
  FindOcclusions(candidates);
  for (const PassingCandidate& c : candidates) {
    CV_LOG_INFO(NULL, "FarSightFilter: track " << c.track->id << " begins at " << c.begin_index << ", ends at "
                                               << c.end_index << ", pass at " << (c.pass_index - c.begin_index) << "/"
                                               << (c.end_index - c.begin_index) << ", on user "
                                               << (c.on_right ? "right" : "left") << ". ");
    for (int64_t id : c.occluded_by) {
      CV_LOG_INFO(NULL, "FarSightFilter: track " << c.track->id << " is occluded by " << id << ".");
    }
  }
  CV_LOG_INFO(NULL, "FarSightFilter: got " << candidates.size() << " tracks out of " << tracks.size() << " tracks.");
}

}  // namespace bva
