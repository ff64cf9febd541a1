// Failure detection and recovery of the long-term tracker.
#include "bva/stapleLt/failure_recovery.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core/utils/logger.hpp>

#include "bva/geometry/box_geometry.h"
#include "bva/stapleLt/tracker.h"

namespace bva::staplelt {

namespace {
cv::Rect Truncated(const cv::Rect2d& b) { return {int(b.x), int(b.y), int(b.width), int(b.height)}; }
cv::Point2d Centre(const cv::Rect2d& b) { return {b.x + 0.5 * b.width, b.y + 0.5 * b.height}; }

// Appearance distances measured on street footage (opencv-doc's vtest.avi
// through the shipped detector): the same walker over seconds lies at
// 0.12-0.47 from the look he was first seen with, the people around him at
// 0.39-0.75; so a look decides among candidates by rank, within bounds.
constexpr double kOtherPerson = 0.4;     // a tracked box on a person this unlike the target is on someone else
constexpr double kOtherPersonSquare = 0.5;  // ... when the box sits squarely on that person (kSquare)
constexpr int kUnseenFrames = 3;            // tracked frames a box may hold with nobody detected under it
constexpr double kSquare = 0.6;             // IoU of a box sitting squarely on a detection
constexpr double kInPlace = 0.25;           // box widths from where the target was heading: it is in place
constexpr double kPlaceWeight = 0.05;       // look distance a box width away from where it was heading costs
constexpr int kDoubtFrames = 3;             // tracked frames in a row the box must seem on someone else
constexpr double kAccept = 0.36;         // a candidate can be the target again when this alike
constexpr double kMargin = 0.04;         // ... and clearly more alike than the next one
constexpr double kAcceptAlone = 0.3;     // a candidate alone in the search must be this alike
constexpr double kFarthest = 8.0;        // box widths the search for a lost target widens to
constexpr double kRefresh = 0.2;         // the look is refreshed from tracked boxes this alike
constexpr double kNearby = 4.0;          // box widths around a tracked box where a look-alike is searched
constexpr double kClearlyCloser = 0.08;  // ... who looks this much closer to the target is the target
constexpr double kLeap = 1.0;            // box widths a tracked box may move beyond where the target was heading
constexpr double kRefreshWeight = 0.1;
constexpr double kNearness = 0.05;  // the score a candidate loses at the edge of the search

void Blend(cv::Mat& into, const cv::Mat& from) {
  cv::addWeighted(into, 1.0 - kRefreshWeight, from, kRefreshWeight, 0.0, into);
  cv::normalize(into, into, 1.0, 0.0, cv::NORM_L1);
}
}  // namespace

double AreaRatio(const cv::Rect2d& b, const cv::Rect2d& d) { return (b.width * b.height) / (d.width * d.height); }

bool AreaRatioPasses(const cv::Rect2d& b, const cv::Rect2d& d) {
  const double r = AreaRatio(b, d);
  return r > 0.3 && r < 3.0;
}

float CentreDistance(const cv::Rect2d& b, const cv::Rect2d& d) {
  const float dx = float(b.x + 0.5 * b.width) - float(d.x + 0.5 * d.width);
  const float dy = float(b.y + 0.5 * b.height) - float(d.y + 0.5 * d.height);
  return std::sqrt(dx * dx + dy * dy);
}

double Diagonal(const cv::Rect2d& b) { return std::sqrt(b.width * b.width + b.height * b.height); }

FailureRecovery::FailureRecovery(std::shared_ptr<Detector> detector_, std::shared_ptr<RoiReID> reid_,
                                 const std::string& label_)
    : detector(std::move(detector_)), reid(std::move(reid_)), label(label_) {}

std::vector<ObjectDetection> FailureRecovery::DetectLabel(const cv::Mat& frame) {
  std::vector<ObjectDetection> all, kept;
  if (detector) detector->Detect(frame, all, true);
  for (ObjectDetection& d : all)
    if (d.label == label) kept.push_back(std::move(d));
  return kept;
}

int FailureRecovery::Init(const cv::Mat& frame, const std::vector<ObjectDetection>& detections, int index) {
  int r = 0;
  look = DescribeAppearance(frame, detections[size_t(index)].box);
  lastCentre = Centre(detections[size_t(index)].box);
  velocity = {0, 0};
  seen = true;
  framesUnseen = 0;
  doubts = 0;
  if (label == kLabelPerson) {
    detectionTracker = std::make_shared<DetectionTracker>();
    r = detectionTracker->Init(frame, detections, index);
    frame.copyTo(referenceFrame);
    referenceBox = Truncated(detections[size_t(index)].box);
  }
  nearPerson = false;
  afterTracker = false;
  attempts = 0;
  maxAttempts = 0;
  kind = r;
  return r;
}

double FailureRecovery::LookDistance(const cv::Mat& frame, const cv::Rect2d& box) const {
  return AppearanceDistance(look, DescribeAppearance(frame, box));
}

bool FailureRecovery::LooksLikeTarget(const cv::Mat& frame, const cv::Rect2d& box) const {
  return !look.Empty() && LookDistance(frame, box) < kAccept;
}

bool FailureRecovery::Resembles(const cv::Mat& frame, const cv::Rect2d& box) const {
  return !UsesAppearance() || LookDistance(frame, box) < kAccept;
}

void FailureRecovery::SeenAt(const cv::Rect2d& box) {
  const cv::Point2d c = Centre(box);
  if (seen) {
    const cv::Point2d step = (c - lastCentre) * (1.0 / double(framesUnseen + 1));
    velocity = 0.7 * velocity + 0.3 * step;
  }
  lastCentre = c;
  seen = true;
  framesUnseen = 0;
}

int FailureRecovery::CheckTrackedBox(const cv::Mat& frame, const cv::Rect2d& box,
                                     const std::vector<ObjectDetection>& people) {
  if (label != kLabelPerson || look.Empty()) return 0;
  const cv::Point2d c = Centre(box);
  const double width = std::max(box.width, 1.0);
  // A person walks on: a box that leapt far from where the target was
  // heading has jumped to something else.
  const cv::Point2d expected = lastCentre + velocity * double(framesUnseen + 1);
  const double leap = std::hypot(c.x - expected.x, c.y - expected.y);
  if (seen && leap > kLeap * width) {
    CV_LOG_WARNING(NULL, "the tracked box leapt " << leap << " pixels from where the target was heading");
    return kTrackLost;
  }
  // Of the people detected under the box's centre, the one who is most the
  // target: who looks most like it, nearness to where it was heading
  // breaking near ties (people standing side by side are all under a box
  // that sits between them).
  int holder = -1, holding = 0;
  double distance = 1.0, cost = 0.0;
  for (size_t k = 0; k < people.size(); ++k) {
    if (people[k].score < kRecoveryMinScore || !people[k].box.contains(c)) continue;
    ++holding;
    const double d = LookDistance(frame, people[k].box);
    const cv::Point2d o = Centre(people[k].box);
    const double away = std::hypot(o.x - expected.x, o.y - expected.y) / width;
    if (holder < 0 || d + kPlaceWeight * away < cost) {
      holder = int(k);
      distance = d;
      cost = d + kPlaceWeight * away;
    }
  }
  if (holder < 0) {
    // Nobody detected under the box: it holds where the target was seen,
    // for a few frames (a detector misses a person now and then).
    framesUnseen += 1;
    if (framesUnseen <= kUnseenFrames) return 0;
    CV_LOG_WARNING(NULL, "nobody detected under the tracked box for " << framesUnseen << " frames");
    return kTrackLost;
  }
  const cv::Rect2d& on = people[size_t(holder)].box;
  // The person the box sits squarely on, or who stands where the target was
  // heading, is the one it has been following: a look changed by someone
  // passing close is not yet someone else.
  const cv::Point2d o = Centre(on);
  const bool square =
      BoxIoU(on, box) > kSquare || (seen && std::hypot(o.x - expected.x, o.y - expected.y) < kInPlace * width);
  std::string doubt;
  if (distance > (square ? kOtherPersonSquare : kOtherPerson))
    doubt = "appearance distance " + std::to_string(distance);
  // Someone close by who looks clearly more like the target is the target:
  // the box is on another person.
  for (size_t k = 0; k < people.size() && !square && doubt.empty(); ++k) {
    if (int(k) == holder || people[k].score < kRecoveryMinScore) continue;
    const cv::Point2d p = Centre(people[k].box);
    if (std::hypot(p.x - c.x, p.y - c.y) > kNearby * width) continue;
    const double other = LookDistance(frame, people[k].box);
    if (other < distance - kClearlyCloser)
      doubt = "appearance distance " + std::to_string(distance) + ", " + std::to_string(other) +
              " for someone close by";
  }
  if (!doubt.empty()) {
    // One frame's look is not enough to call the box someone else (a turn,
    // a shadow, a detection box that takes in a neighbour): the box waits,
    // unreported, and only a doubt that lasts makes the target lost.
    doubts += 1;
    if (doubts < kDoubtFrames) return kTrackPersonClose;
    CV_LOG_WARNING(NULL, "the tracked box lies on another person (" << doubt << ", " << doubts << " frames in a row)");
    return kTrackLost;
  }
  doubts = 0;
  if (distance < kRefresh && holding == 1) {
    const Appearance there = DescribeAppearance(frame, on);
    if (!there.Empty()) {
      Blend(look.upper, there.upper);
      Blend(look.lower, there.lower);
    }
  }
  // The detection tells where the target is and heads better than the
  // short-term tracker's box, which lags a walker.
  SeenAt(on);
  return 0;
}

int FailureRecovery::RecoverByAppearance(const cv::Mat& frame, cv::Rect2d& box, std::vector<ObjectDetection>& out,
                                         int& index) {
  CV_LOG_INFO(NULL, "**************recover by appearance***************");
  framesUnseen += 1;
  // Where the target would be by now, and how far it may have gone: the
  // search widens with every frame it stays unseen.
  const cv::Point2d expected = lastCentre + velocity * double(framesUnseen);
  // (by half a box width a frame, as far as a person walks).
  const double radius = std::min(kFarthest, 1.0 + 0.5 * framesUnseen) * std::max(box.width, 1.0);
  std::vector<ObjectDetection> kept;
  std::vector<double> scores;
  for (const ObjectDetection& d : DetectLabel(frame)) {
    if (d.score < kRecoveryMinScore || !AreaRatioPasses(box, d.box)) continue;
    const cv::Point2d c = Centre(d.box);
    const double away = std::hypot(c.x - expected.x, c.y - expected.y);
    if (away > radius) continue;
    kept.push_back(d);
    // The look decides; nearness to the expected place breaks near ties.
    scores.push_back(LookDistance(frame, d.box) + kNearness * away / radius);
  }
  if (kept.empty()) return 5;
  // Right where the box was, a person who still looks like the target is
  // the target (the short-term tracker lost the box, the person stayed).
  for (size_t k = 0; k < kept.size(); ++k) {
    if (framesUnseen <= kUnseenFrames && BoxIoU(kept[k].box, box) > kSquare &&
        LookDistance(frame, kept[k].box) < kOtherPersonSquare) {
      box = kept[k].box;
      out = kept;
      index = int(k);
      SeenAt(box);
      CV_LOG_INFO(NULL, "recovered where the box was");
      return 0;
    }
  }
  std::vector<size_t> order(kept.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] < scores[b]; });
  const double best = scores[order[0]];
  // One candidate alone has nothing to be compared with: it must look
  // closer still.
  const bool clear = order.size() == 1 ? best < kAcceptAlone : scores[order[1]] - best >= kMargin;
  if (best >= kAccept || !clear) {
    CV_LOG_INFO(NULL, "no candidate looks like the target (best " << best << ")");
    return 5;
  }
  box = kept[order[0]].box;
  out = kept;
  index = int(order[0]);
  SeenAt(box);
  CV_LOG_INFO(NULL, "recovered by appearance (distance " << best << ")");
  return 0;
}

void FailureRecovery::UpdateReference(const cv::Mat& frame, const cv::Rect2d& box, bool store) {
  if (label == kLabelPerson && store) {
    frame.copyTo(referenceFrame);
    referenceBox = Truncated(box);
  }
  afterTracker = false;
  attempts = 0;
  maxAttempts = 0;
  kind = 0;
}

int FailureRecovery::DetectFailure(const cv::Mat& frame, const cv::Rect2d& box, int status) {
  if (kind != 0) {
    CV_LOG_INFO(NULL, "Failure status is known, no need to detect failure.");
    return kind;
  }
  bool near = false;
  if (label == kLabelPerson && detectionTracker) {
    cv::Rect2d scratch;
    near = detectionTracker->Update(frame, box, DetectLabel(frame), scratch) == kTrackCovered;
  }
  if (status == kTrackLost)
    kind = near ? 3 : 1;
  else if (status == kTrackOccluded)
    kind = (nearPerson || near) ? 3 : 2;
  else if (status == kTrackCovered)
    kind = 3;
  else
    kind = 0;
  return kind;
}

int FailureRecovery::CheckOcclusion(const cv::Mat& frame, cv::Rect2d& box, bool& nearOut) {
  if (label != kLabelPerson || !detectionTracker) return 0;
  cv::Rect2d result(0, 0, 0, 0);
  const int r = detectionTracker->Update(frame, box, DetectLabel(frame), result);
  nearPerson = r == kTrackCovered || r == kTrackPersonClose;
  nearOut = nearPerson;
  if (r != 0 && r != kTrackPersonClose) return r == kTrackNoCandidate ? kTrackNotFound : r;
  CV_LOG_INFO(NULL, "No near person occlusion failure.");
  box = result;
  if (!nearPerson) {
    frame.copyTo(referenceFrame);
    referenceBox = Truncated(box);
  }
  return 0;
}

int FailureRecovery::Recover(const std::shared_ptr<StapleTracker>& tracker, const cv::Mat& frame,
                             std::vector<ObjectDetection>& detections, cv::Rect2d& box, int& index) {
  int r;
  switch (kind) {
    case 1:
      maxAttempts = detectorMaxAttempts;
      r = RecoverFromDetector(frame, box, detections, index);
      kind = r;
      if (r != 0) kind = attempts >= maxAttempts ? 5 : 1;
      break;
    case 2:
      maxAttempts = trackerMaxAttempts;
      r = RecoverFromTracker(tracker, frame, box);
      kind = r;
      if (r != 0) kind = attempts >= maxAttempts ? 4 : 2;
      break;
    case 3:
      maxAttempts = reidMaxAttempts;
      r = RecoverFromReid(frame, box);
      kind = r;
      if (r != 0) kind = attempts >= maxAttempts ? 5 : 3;
      break;
    case 4:
      maxAttempts = detectorMaxAttempts;
      afterTracker = true;
      r = RecoverFromDetector(frame, box, detections, index);
      kind = r;
      if (r != 0) kind = attempts >= maxAttempts ? 5 : 4;
      break;
    default:
      afterTracker = false;
      attempts = 0;
      maxAttempts = 0;
      break;
  }
  attempts += 1;
  if (kind == 5) {
    CV_LOG_WARNING(NULL, "keep failure recovery " << attempts << " times, max " << maxAttempts << " times, but fail.");
    return kTrackFailed;
  }
  if (kind != 0) return kTrackNotFound;
  CV_LOG_INFO(NULL, "Failure recovery success.");
  return 0;
}

int FailureRecovery::RecoverFromDetector(const cv::Mat& frame, cv::Rect2d& box, std::vector<ObjectDetection>& out,
                                         int& index) {
  CV_LOG_INFO(NULL, "**************recover from detector***************");
  if (UsesAppearance()) return RecoverByAppearance(frame, box, out, index);
  std::vector<ObjectDetection> d = DetectLabel(frame);
  if (!afterTracker) {
    if (d.size() == 1 && d[0].score > kRecoveryMinScore) {
      box = d[0].box;
      out = d;
      index = 0;
      CV_LOG_INFO(NULL, "redetect success, find intersect box.");
      return 0;
    }
    if (d.empty()) {
      CV_LOG_WARNING(NULL, "are max element null, judge object loss.");
      return 5;
    }
    size_t best = 0;
    double bestIoU = BoxIoU(d[0].box, box);
    for (size_t k = 1; k < d.size(); ++k) {
      const double v = BoxIoU(d[k].box, box);
      if (v > bestIoU) {
        bestIoU = v;
        best = k;
      }
    }
    if (bestIoU <= 0.1) {
      CV_LOG_WARNING(NULL, "iou too small, false:" << bestIoU);
      return 5;
    }
    box = d[best].box;
    out = d;
    index = int(best);
    CV_LOG_INFO(NULL, "redetect success, find intersect box.");
    return 0;
  }
  if (d.size() == 1 && d[0].score > kRecoveryMinScore && AreaRatioPasses(box, d[0].box)) {
    box = d[0].box;
    out = d;
    index = 0;
    CV_LOG_INFO(NULL, "recover from detector success, find intersect box.");
    return 0;
  }
  const float radius = float((d.size() > 5 ? 0.5 : 1.5) * Diagonal(box));
  std::vector<ObjectDetection> kept;
  std::vector<float> distances;
  for (const ObjectDetection& det : d) {
    const float dist = CentreDistance(box, det.box);
    if (dist <= radius && AreaRatioPasses(box, det.box)) {
      kept.push_back(det);
      distances.push_back(dist);
    }
  }
  if (kept.empty()) {
    CV_LOG_WARNING(NULL, "no nearby detection box.");
    return 5;
  }
  const size_t best = size_t(std::min_element(distances.begin(), distances.end()) - distances.begin());
  box = kept[best].box;
  out = kept;
  index = int(best);
  CV_LOG_INFO(NULL, "redetect success, find intersect box.");
  return 0;
}

int FailureRecovery::RecoverFromTracker(const std::shared_ptr<StapleTracker>& tracker, const cv::Mat& frame,
                                        cv::Rect2d& box) {
  CV_LOG_INFO(NULL, "**************recover from tracker***************");
  const float radius = float(1.5 * Diagonal(box));
  std::vector<cv::Rect2d> kept;
  std::vector<float> peaks;
  for (const ObjectDetection& d : DetectLabel(frame)) {
    if (!AreaRatioPasses(box, d.box) || CentreDistance(box, d.box) > radius || !Resembles(frame, d.box)) continue;
    float apce = 0, peak = 0;
    if (tracker && tracker->VerifyCandidate(frame, d.box, apce, peak) == 0) {
      kept.push_back(d.box);
      peaks.push_back(peak);
    } else {
      CV_LOG_WARNING(NULL, "tracker recovery fail.");
    }
  }
  if (kept.empty()) {
    CV_LOG_WARNING(NULL, "valid response_value is empty.");
    return 5;
  }
  box = kept[size_t(std::max_element(peaks.begin(), peaks.end()) - peaks.begin())];
  UpdateReference(frame, box, !nearPerson);
  CV_LOG_INFO(NULL, "recover from tracker success, find target box.");
  return 0;
}

void FailureRecovery::SelectReidCandidates(const cv::Mat& frame, const cv::Rect2d& box,
                                           std::vector<ObjectDetection>& out) {
  std::vector<ObjectDetection> kept;
  std::vector<float> distances;
  for (const ObjectDetection& d : DetectLabel(frame)) {
    if (d.score > kRecoveryMinScore && AreaRatioPasses(box, d.box)) {
      kept.push_back(d);
      distances.push_back(CentreDistance(box, d.box));
    }
  }
  out.clear();
  if (kept.size() <= 5) {
    out = kept;
    return;
  }
  std::vector<float> sorted = distances;
  std::nth_element(sorted.begin(), sorted.begin() + 4, sorted.end());
  const float t = sorted[4];
  for (size_t k = 0; k < kept.size() && out.size() < 5; ++k)
    if (distances[k] <= t) out.push_back(kept[k]);
}

int FailureRecovery::RecoverFromReid(const cv::Mat& frame, cv::Rect2d& box) {
  CV_LOG_INFO(NULL, "**************recover from ReID***************");
  if (UsesAppearance()) {
    std::vector<ObjectDetection> unused;
    int at = 0;
    const int r = RecoverByAppearance(frame, box, unused, at);
    if (r == 0) UpdateReference(frame, box, true);
    return r;
  }
  std::vector<ObjectDetection> candidates;
  SelectReidCandidates(frame, box, candidates);
  if (candidates.empty()) {
    CV_LOG_WARNING(NULL, "Candidate box is empty.");
    return 5;
  }
  // A model that could not be built never runs: no candidate matches.
  if (!reid || reid->GetStatus() != 0 || referenceFrame.empty()) {
    CV_LOG_WARNING(NULL, "ReID recovery fail.");
    return 5;
  }
  std::vector<cv::Rect> rects;
  for (const ObjectDetection& c : candidates) rects.push_back(Truncated(c.box));
  cv::Mat distances;
  if (reid->Compare(referenceFrame, {referenceBox}, frame, rects, distances) != 0) {
    CV_LOG_WARNING(NULL, "ReID recovery fail.");
    return 5;
  }
  double minValue = 0;
  cv::Point at;
  cv::minMaxLoc(distances, &minValue, nullptr, &at, nullptr);
  if (minValue > 0.2) {
    CV_LOG_WARNING(NULL, "Can not find similar ROI in ReID.");
    return 5;
  }
  box = candidates[size_t(at.x)].box;
  UpdateReference(frame, box, true);
  return 0;
}

}  // namespace bva::staplelt
