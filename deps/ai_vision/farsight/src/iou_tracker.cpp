#include "bva/farsight/iou_tracker.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include <opencv2/core/utils/logger.hpp>

namespace bva {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

void TrackLinkTable::AddTrack(const TrackPtr& track) {
  if (int64_t(entries.size()) <= track->id) entries.push_back({track, {}});
}

void TrackLinkTable::Link(const TrackPtr& newTrack, const TrackPtr& older) {
  AddTrack(newTrack);
  for (Entry& e : entries) {
    if (e.track == older) {
      e.ids.push_back(int32_t(newTrack->id));
      return;
    }
  }
  if (older->id >= 0 && size_t(older->id) < entries.size()) entries[size_t(older->id)].ids.push_back(int32_t(newTrack->id));
}

bool TrackLinkTable::FindSuccessor(const TrackPtr& finishing, TrackPtr& successor) {
  if (!config_.relink_enabled || finishing->id < 0 || size_t(finishing->id) >= entries.size()) return false;
  std::vector<int32_t>& ids = entries[size_t(finishing->id)].ids;
  if (ids.empty()) return false;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (int32_t id : ids) {
    if (id < 0 || size_t(id) >= entries.size()) continue;
    const TrackPtr& c = entries[size_t(id)].track;
    if (!c || (c->state != 1 && c->state != 2) || c->frame_indexes.empty() || finishing->frame_indexes.empty()) continue;
    if (int32_t(finishing->frame_indexes.back() - c->frame_indexes.front()) >= config_.relink_max_gap) continue;
    if (!c->patches.empty() && !finishing->patches.empty()) {
      const Box& a = c->patches.front().box;
      const Box& b = finishing->patches.back().box;
      const double ratio = (a.width * a.height) / (b.width * b.height);
      if (ratio < 2.0 / 3.0 || ratio > 1.5) continue;
    }
    successor = c;
    return true;
  }
  return false;
}

IOUTracker::IOUTracker(TrackFactory factory, uint32_t w, uint32_t h, const IOUTrackerConfig& cfg)
    : track_factory(std::move(factory)), width(w), height(h), config(cfg), link_table(cfg) {
  if (config.lost_threshold >= config.min_track_seq_num) {
    std::cout << "IOUTracker Config: lost_threshold should not be larger than min_track_seq_num\n";
    config.min_track_seq_num = config.lost_threshold + 1;
  }
  if (!track_factory) {
    const cv::Size size(static_cast<int>(width), static_cast<int>(height));
    track_factory = [size](int64_t id, int64_t frameIndex, const ObjectDetection& detection) {
      return std::make_shared<TrackSequence>(id, frameIndex, detection, size, true, 0);
    };
  }
  TrackSequence::SetLostThreshold(config.lost_threshold);
  estimator = std::make_shared<GaussianThresholdEstimator>(0.9, 1.3, 0.65, 0.5, 30);
}

void IOUTracker::GreedyAssign(const std::vector<TrackPtr>& tracks, const cv::Mat& costs, cv::Mat& assignment) {
  const int T = costs.rows, D = costs.cols;
  if (T == 0 || D == 0) return;
  const double thr = estimator->GetThreshold();
  const double upper = estimator->GetUpperBound();
  cv::Mat work = costs.clone();
  while (true) {
    double best = kInf;
    int bt = -1, bd = -1;
    for (int d = 0; d < D; d++) {
      for (int t = 0; t < T; t++) {
        const double v = work.at<double>(t, d);
        if (v < best) {
          best = v;
          bt = t;
          bd = d;
        }
      }
    }
    if (bt < 0) break;
    const double limit = tracks[size_t(bt)]->label == "dog" ? upper : thr;
    assignment.at<double>(bt, bd) = best < limit ? 1.0 : -1.0;
    work.row(bt).setTo(kInf);
    work.col(bd).setTo(kInf);
  }
}

void IOUTracker::ApplyAssignment(int64_t f, const std::vector<TrackPtr>& tracks,
                                 const std::vector<ObjectDetection>& detections, const cv::Mat& assignment,
                                 std::vector<TrackPtr>& toFinish) {
  active_tracks.clear();
  std::vector<TrackPtr> missed;
  for (size_t t = 0; t < tracks.size(); t++) {
    int matched = -1;
    for (int d = 0; d < assignment.cols; d++) {
      if (assignment.at<double>(int(t), d) > 0) {
        matched = d;
        break;
      }
    }
    if (matched >= 0) {
      tracks[t]->Update(detections[size_t(matched)], f);
      active_tracks.push_back(tracks[t]);
    } else {
      missed.push_back(tracks[t]);
    }
  }
  lost_tracks.clear();
  for (const TrackPtr& t : missed) {
    t->MarkMissed(f);
    if (t->state == 1 || t->state == 2) lost_tracks.push_back(t);
    else toFinish.push_back(t);
  }
}

void IOUTracker::StartTracks(int64_t f, const std::vector<TrackPtr>& tracks,
                             const std::vector<ObjectDetection>& detections, const cv::Mat& costs,
                             const cv::Mat& assignment, std::vector<TrackPtr>& started) {
  for (size_t d = 0; d < detections.size(); d++) {
    int sum = 0;
    for (int t = 0; t < assignment.rows; t++) sum = int(sum + assignment.at<double>(t, int(d)));
    if (sum >= 1 || detections[d].score < config.min_start_score) continue;
    TrackPtr track = track_factory(next_track_id, f, detections[d]);
    if (!track) continue;
    track->lost_limit = int64_t(config.lost_threshold);
    started.push_back(track);
    link_table.AddTrack(track);
    for (size_t t = 0; t < tracks.size(); t++) {
      if (costs.at<double>(int(t), int(d)) < 1.28) link_table.Link(track, tracks[t]);
    }
    CV_LOG_INFO(NULL, "Farsight_MOT: start new track:" << track->id << ", cls id:" << track->class_id);
    next_track_id += 1;
  }
}

void IOUTracker::PruneTracks() {
  if (!keep_predicate) return;
  std::vector<TrackPtr> ending;
  for (std::vector<TrackPtr>* list : {&active_tracks, &lost_tracks}) {
    std::vector<TrackPtr> kept;
    for (const TrackPtr& t : *list) {
      if (keep_predicate(*t)) {
        kept.push_back(t);
      } else {
        t->MarkEnding();
        ending.push_back(t);
      }
    }
    *list = std::move(kept);
  }
  FinishTracks(ending);
}

void IOUTracker::FinishTracks(const std::vector<TrackPtr>& tracks) {
  for (const TrackPtr& p : tracks) {
    TrackPtr q;
    if (link_table.FindSuccessor(p, q)) {
      q->Absorb(*p);
      p->Finish();
      continue;
    }
    p->Finish();
    finished_tracks.push_back(p);
    CV_LOG_INFO(NULL, "Farsight_MOT: finish a track:" << p->id << ", cls id:" << p->class_id);
  }
}

void IOUTracker::Update(const std::vector<ObjectDetection>& detections, int64_t f) {
  std::vector<TrackPtr> tracks = active_tracks;
  tracks.insert(tracks.end(), lost_tracks.begin(), lost_tracks.end());
  const int T = int(tracks.size()), D = int(detections.size());
  for (const TrackPtr& t : tracks) t->Predict(f);
  cv::Mat costs(T, D, CV_64F, cv::Scalar(kInf));
  for (int t = 0; t < T && D > 0; t++) {
    for (int d = 0; d < D; d++) costs.at<double>(t, d) = tracks[size_t(t)]->Distance(detections[size_t(d)]);
  }
  cv::Mat assignment(T, D, CV_64F, cv::Scalar(0));
  GreedyAssign(tracks, costs, assignment);
  for (int t = 0; t < T; t++) {
    double a = 0;
    int ad = -1;
    double m = kInf;
    for (int d = 0; d < D; d++) {
      const double v = assignment.at<double>(t, d);
      if (v != 0 && ad < 0) {
        a = v;
        ad = d;
      } else if (v == 0) {
        m = std::min(m, costs.at<double>(t, d));
      }
    }
    if (a > 0) estimator->AddMatchedCost(update_count, costs.at<double>(t, ad));
    if (m < 2 && a >= 0) estimator->AddUnmatchedCost(update_count, m);
  }
  std::vector<TrackPtr> toFinish;
  ApplyAssignment(f, tracks, detections, assignment, toFinish);
  FinishTracks(toFinish);
  std::vector<TrackPtr> started;
  StartTracks(f, tracks, detections, costs, assignment, started);
  active_tracks.insert(active_tracks.end(), started.begin(), started.end());
  PruneTracks();
  update_count += 1;
}

void IOUTracker::FinishAll() {
  std::vector<TrackPtr> all = active_tracks;
  all.insert(all.end(), lost_tracks.begin(), lost_tracks.end());
  for (const TrackPtr& t : all) t->MarkEnding();
  FinishTracks(all);
  active_tracks.clear();
  lost_tracks.clear();
  std::vector<TrackPtr> kept;
  for (const TrackPtr& t : finished_tracks) {
    if (uint64_t(t->Length()) > uint64_t(config.min_track_seq_num)) kept.push_back(t);
  }
  finished_tracks = std::move(kept);
}

bool IOUTracker::CheckMatchingMatrix(cv::Mat& matrix) {
  bool clean = true;
  for (int i = 0; i < matrix.rows; i++) {
    for (int j = 0; j < matrix.cols; j++) {
      double& v = matrix.at<double>(i, j);
      if (std::isnan(v)) {
        CV_LOG_FATAL(NULL, "Farsight_MOT:  NaN found in the matching matrix: row " << i << " col " << j);
        v = kInf;
        clean = false;
      }
    }
  }
  return clean;
}

}  // namespace bva
