// The long-term single-target tracker.
#include "bva/stapleLt/staple_tracker_lt.h"

#include <opencv2/core/utils/logger.hpp>

#include "bva/geometry/box_geometry.h"

namespace bva {

// Follows one target from frame to frame: a short-term tracker moves the box, and detections
// correct it or find the target again. Init chooses the path by label: the unknown label is
// followed by its picture alone, while other labels need a detection overlapping the given box and
// get a recovery object. Update relies on the tracker Init made, and status, redetectDue and the
// counters carry its state between frames. When it gives up, GiveUp keeps the reason.
StapleTrackerLt::StapleTrackerLt(std::shared_ptr<Detector> detector_, std::shared_ptr<FOVController> fovController_,
                                 std::shared_ptr<RoiReID> reid_)
    : detector(std::move(detector_)), fovController(std::move(fovController_)), reid(std::move(reid_)) {
  if (fovController) {
    fov = fovController->GetFov();
    float v = fovController->GetMaxFov();
    fovSmoother.SetMax(v);
    v = fovController->GetMinFov();
    fovSmoother.SetMin(v);
    v = fovController->GetNoiseScale();
    fovSmoother.SetNoiseScale(v);
  }
}

// Recovery goes first because it shares the detector and the re-identifier; each reset drops only
// this object's reference.
StapleTrackerLt::~StapleTrackerLt() {
  recovery.reset();
  reid.reset();
  fovController.reset();
  tracker.reset();
  detector.reset();
}

std::vector<ObjectDetection> StapleTrackerLt::DetectLabel(const cv::Mat& frame) {
  std::vector<ObjectDetection> all, kept;
  if (detector) detector->Detect(frame, all, true);
  for (ObjectDetection& d : all)
    if (d.label == label) kept.push_back(std::move(d));
  return kept;
}

namespace {
// The first maximum of the IoU of the detections with a box; -1 for none.
int BestOverlap(const std::vector<ObjectDetection>& list, const cv::Rect2d& box, double& best) {
  int index = -1;
  best = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    const double v = BoxIoU(list[k].box, box);
    // The first entry is taken even at zero overlap, so -1 means an empty list and callers must
    // test best themselves; a tie keeps the earlier one.
    if (index < 0 || v > best) {
      best = v;
      index = int(k);
    }
  }
  return index;
}
}  // namespace

bool StapleTrackerLt::FindBestDetection(const cv::Mat& frame, const cv::Rect2d& box,
                                        std::vector<ObjectDetection>& list, int& index) {
  list = DetectLabel(frame);
  if (list.empty()) {
    CV_LOG_WARNING(NULL, "Do not find valid detections.");
    return false;
  }
  double best = 0;
  index = BestOverlap(list, box, best);
  // Two 40x100 boxes 20 pixels apart sideways share 2000 of 6000 pixels, 0.33, and pass; 34 apart
  // they share 600 of 7400, 0.08, and are refused.
  if (best <= 0.1) {
    CV_LOG_WARNING(NULL, "IOU is too small.");
    return false;
  }
  return true;
}

int StapleTrackerLt::Init(const cv::Mat& frame, const cv::Rect2d& box, const std::string& label_) {
  label = label_;
  failure.clear();
  if (fovController) fov = fovController->GetFov();
  drawn = {};
  driftCount = 0;
  if (label == kLabelUnknown) {
    drawn.Take(frame, box);
    tracker = std::make_shared<StapleTracker>();
    return tracker->Init(frame, box);
  }
  std::vector<ObjectDetection> list;
  int index = 0;
  if (!FindBestDetection(frame, box, list, index)) {
    CV_LOG_ERROR(NULL, "failed to init tracker.");
    return kTrackFailed;
  }
  // Must exist before InitFromDetection, which uses it unchecked.
  recovery = std::make_shared<staplelt::FailureRecovery>(detector, reid, label);
  return InitFromDetection(frame, list, index);
}

int StapleTrackerLt::InitFromDetection(const cv::Mat& frame, const std::vector<ObjectDetection>& list, int index) {
  tracker = std::make_shared<StapleTracker>();
  int r = tracker->Init(frame, list[size_t(index)].box);
  if (r == 0) {
    // Recovery gets the whole list, not just the chosen box: for a person it hands the other
    // detections to its detection tracker too.
    r = recovery->Init(frame, list, index);
    redetectDue = false;
    nearPerson = false;
    framesSinceRedetect = 0;
    missCount = 0;
  }
  return r;
}

int StapleTrackerLt::Update(const cv::Mat& frame, cv::Rect2d& box) {
  if (!tracker) return GiveUp("the tracker was never started");
  return label == kLabelUnknown ? UpdatePlain(frame, box) : UpdateWithRecovery(frame, box);
}

int StapleTrackerLt::GiveUp(std::string reason) {
  failure = std::move(reason);
  CV_LOG_WARNING(NULL, "the tracker gives up: " << failure);
  return kTrackFailed;
}

void StapleTrackerLt::FovStep(const cv::Rect2d& box) {
  if (!fovController) return;
  float m = fovController->ComputeFov(box);
  // The smoothed angle, not the raw one, goes back to the controller.
  fov = fovSmoother.Filter(m);
  fovController->SetFov(fov);
}

int StapleTrackerLt::UpdatePlain(const cv::Mat& frame, cv::Rect2d& box) {
  status = tracker->UpdateBasic(frame, box);
  // A frame the short-term tracker cannot read is a failure, not a lost
  // frame to be waited out.
  if (status == kTrackFailed) return GiveUp("the frame could not be read");
  if (status == 0) {
    // The short-term tracker holds on to whatever lies under the box (a
    // pole the subject stood beside): a box whose picture no longer
    // matches what was drawn waits, and a while of that is a lost subject.
    if (!drawn.Matches(frame, box)) {
      if (++driftCount >= driftLimit)
        return GiveUp("the drawn area no longer looks like what was drawn (" + std::to_string(driftCount) +
                      " frames in a row)");
      return kTrackLost;
    }
    driftCount = 0;
    FovStep(box);
    redetectDue = false;
    missCount = 0;
    missLimit = 0;
    return 0;
  }
  redetectDue = true;
  missLimit = lostLimit;
  missCount += 1;
  // With a lostLimit of 3, misses one and two still return 0 and the third gives up; a matching
  // frame starts the count again.
  if (missCount < missLimit) return 0;
  return GiveUp("the drawn area was lost " + std::to_string(missCount) + " frames in a row");
}

int StapleTrackerLt::UpdateWithRecovery(const cv::Mat& frame, cv::Rect2d& box) {
  if (!recovery) return GiveUp("the subject was never found by the detector");
  // While recovering, the short-term tracker rests and status keeps its failure code, so the zoom
  // step and the person check below are skipped too.
  if (!recovering) status = tracker->Update(frame, box);
  if (status == kTrackFailed) return GiveUp("the frame could not be read");
  if (status == 0) {
    recovering = false;
    FovStep(box);
    if (++framesSinceRedetect >= redetectInterval) {
      redetectDue = true;
      framesSinceRedetect = 0;
      // A due redetection that finds nothing is tried again on the next frames, three tries in
      // all, before waiting for the next interval.
      missLimit = 3;
    }
  }
  if (redetectDue) {
    const int c = Redetect(frame, box);
    // A covered target counts as a failure even when the short-term tracker reports success, which
    // sends this frame into recovery below.
    if (c == kTrackCovered) {
      status = kTrackCovered;
      redetectDue = false;
      missCount = 0;
      framesSinceRedetect = 0;
    } else if (c == kTrackNotFound) {
      if (++missCount >= missLimit) {
        CV_LOG_WARNING(NULL,
                       "keep detect recovery " << missCount << " times, max " << missLimit << " times, but no find.");
        redetectDue = false;
        missCount = 0;
        framesSinceRedetect = 0;
      }
    } else {
      redetectDue = false;
      missCount = 0;
      framesSinceRedetect = 0;
    }
  }
  // A person's box is never reported on someone else: a box that drifted
  // onto another person is a lost target; while that is still in doubt the
  // box waits (the short-term tracker goes on).
  if (status == 0 && label == kLabelPerson) {
    const int check = recovery->CheckTrackedBox(frame, box, DetectLabel(frame));
    if (check == kTrackPersonClose) return check;
    status = check;
  }
  if (status == 0) return 0;
  // Once a kind is set, DetectFailure returns it without looking at status, so status matters only
  // on the first failing frame. The kind is read before Recover, which changes it.
  const int kind = recovery->DetectFailure(frame, box, status);
  recovering = true;
  std::vector<ObjectDetection> list;
  int index = 0;
  int r = recovery->Recover(tracker, frame, list, box, index);
  if (r == kTrackFailed)
    return GiveUp("the subject was not found again within " + std::to_string(recovery->Attempts()) + " frames");
  if (r != 0) return r;
  // Only the detector path fills the list. A box from the tracker or re-identification path
  // restarts the existing tracker; a detection starts a new one and gives recovery a new look to
  // compare with.
  if (list.empty()) {
    framesSinceRedetect = 0;
    bool fromScratch = kind == 3 ? true : !nearPerson;
    r = tracker->Reinit(frame, box, fromScratch);
  } else {
    r = InitFromDetection(frame, list, index);
  }
  recovering = false;
  return r;
}

int StapleTrackerLt::Redetect(const cv::Mat& frame, cv::Rect2d& box) {
  CV_LOG_INFO(NULL, "**************redetect***************");
  std::vector<ObjectDetection> list = DetectLabel(frame);
  if (label == kLabelPerson) {
    // CheckOcclusion sets nearPerson and, on success, moves box to its own result; when the target
    // is covered or not found, the tracker is left as it was.
    const int e = recovery->CheckOcclusion(frame, box, nearPerson);
    if (e == 0 || e == kTrackPersonClose) {
      bool fromScratch = !nearPerson;
      tracker->Reinit(frame, box, fromScratch);
      CV_LOG_INFO(NULL, "redetect success, find intersect box.");
    }
    return e;
  }
  if (list.empty()) {
    CV_LOG_WARNING(NULL, "are max element null, judge object loss.");
    return kTrackNotFound;
  }
  double best = 0;
  const int index = BestOverlap(list, box, best);
  if (best <= 0.1) {
    CV_LOG_WARNING(NULL, "iou too small, false:" << best);
    return kTrackNotFound;
  }
  box = list[size_t(index)].box;
  bool fromScratch = true;
  tracker->Reinit(frame, box, fromScratch);
  CV_LOG_INFO(NULL, "redetect success, find intersect box.");
  return 0;
}

}  // namespace bva
