// The objects that pass the user in a 360-degree clip: first seen ahead of
// the heading, then left behind, close enough at their nearest point and
// followed long enough before and after passing. For each it reports when
// the passing begins, is nearest and ends, on which side, and which other
// passing objects hide it. Log lines carry "FarSightFilter: ".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/tracking/track_sequence.h"

namespace bva {

struct MarginDirection {
  int64_t timestamp = 0;
  double angle = 0;
  double value = 0;
};

struct FarSightFilterParams {
  int64_t max_duration = 60000;
  int64_t min_before_pass = 1000;
  int64_t min_after_pass = 1000;
  double min_area_fraction = 0.01;
};

struct PassingCandidate {
  std::shared_ptr<TrackSequence> track;
  int64_t pass_index = 0;
  int64_t begin_index = 0;
  int64_t end_index = 0;
  double area_fraction = 0;
  bool on_right = false;
  std::vector<int64_t> occluded_by;
};

using MarginDirectionMap = std::map<int64_t, std::pair<double, double>>;

void BuildMarginDirectionMap(const std::vector<MarginDirection>& directions,
                             const std::vector<std::shared_ptr<TrackSequence>>& tracks, MarginDirectionMap& map);
void FindOcclusions(std::vector<PassingCandidate>& candidates);
// Appends the passing tracks to candidates. Without any heading sample no
// track can be judged: every track is dropped, with an info line.
void FarSightFilter(const std::vector<std::shared_ptr<TrackSequence>>& tracks,
                    const std::vector<MarginDirection>& directions, cv::Size panorama,
                    const FarSightFilterParams& params, std::vector<PassingCandidate>& candidates);

}  // namespace bva
