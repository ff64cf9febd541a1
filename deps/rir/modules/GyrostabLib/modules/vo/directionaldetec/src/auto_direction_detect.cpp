// Construction, configuration, frame windows and the optical-flow step of the
// direction detector.
#include "gyrostab/vo/auto_direction_detect.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "gyrostab/cameras/camera_geometry_factory.h"
#include "gyrostab/offset/lens_offset.h"
#include "gyrostab/orientation.h"
#include "gyrostab/vo/translation_direction.h"

namespace cor {
namespace {

// Pairs whose bearings turned by half a degree or less carry no parallax.
const double kMinTurnCos = std::cos(0.008726646259971648);
// Counted over both lenses together, after the pairs that barely turned have been removed.
constexpr size_t kMinPairs = 6;
// Mean planar bearing displacement at which a new estimate replaces the old one.
constexpr double kFullUpdateDisplacement = 0.04;
// Lower limit for trimKeyFrameWindow, which keeps this many frames even when the newest key frame
// is more recent.
constexpr int32_t kKeepFrames = 30;

// Averages how far paired bearings move in x and y, ignoring z: a change of (0.03, 0.04, 0.5)
// counts as 0.05. Both vectors must be equally long, and no pairs give 0 instead of a division by
// zero.
double MeanPlanarDisplacement(const std::vector<Eigen::Vector3d>& p, const std::vector<Eigen::Vector3d>& c) {
  if (p.empty()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < p.size(); ++i) sum += (c[i] - p[i]).head<2>().norm();
  return sum / static_cast<double>(p.size());
}

}  // namespace

AutoDirectionDetect::AutoDirectionDetect()
    : headingFilter(std::make_shared<SpherePositionEKFilter>()),
      axisFilter(std::make_shared<SpherePositionEKFilter>()),
      tracker(std::make_shared<KLTTracker>()),
      descriptorExtractor(cv::BRISK::create(30, 3, 1.0f)) {
  headingFilter->SetNoise(40.0, 40.0, 1.0);
}

AutoDirectionDetect::~AutoDirectionDetect() = default;

void AutoDirectionDetect::setImageSize(int32_t width, int32_t height) {
  if (firstCamera) firstCamera->scaleToImageSize(width, height);
  if (secondCamera) secondCamera->scaleToImageSize(width, height);
}

// Replaces the first lens alone; an index outside the parsed lenses changes nothing. The new
// camera is not scaled here, so setImageSize has to be called again for it.
void AutoDirectionDetect::setCamera(const std::string& offset, int32_t index) {
  Stabilizer::LensCalibrationArray lenses;
  Stabilizer::ParseOffset(offset, lenses);
  if (index < 0 || index >= lenses.count) return;
  firstCamera = cameras::CreateCameraGeometry(lenses[index]);
}

// Changes the first noise value and repeats the constructor's 40 and 1 for the other two, so keep
// the two places in step.
bool AutoDirectionDetect::setHeadingFilterNoise(double value) {
  if (!headingFilter) return false;
  headingFilter->SetNoise(value, 40.0, 1.0);
  return true;
}

void AutoDirectionDetect::createCircleMask(int32_t width, int32_t height) {
  baseMask.create(height, width, CV_8UC1);
  baseMask.setTo(0);
  const int c = cvRound(width * 0.5);
  // The product is truncated: a 576 x 576 image gives the centre (288, 288) and radius 241, from
  // 241.92.
  const int radius = static_cast<int>(std::min(width, height) * 0.42);
  cv::circle(baseMask, cv::Point(c, c), radius, cv::Scalar(255), 2, cv::LINE_8);
  // The ring drawn above stops the fill, which spreads from the centre over pixels that are
  // exactly 0. Four-way spreading cannot slip through diagonal gaps in the ring.
  cv::floodFill(baseMask, cv::Point(c, c), cv::Scalar(255), nullptr, cv::Scalar(0), cv::Scalar(0), 4);
  // Deep copies, so later cuts in the lens masks do not reach baseMask, which descriptor detection
  // uses for both lenses.
  baseMask.copyTo(firstMask);
  baseMask.copyTo(secondMask);
}

// Blanks one lens mask completely and cuts a wedge, from the image centre to the right edge, out
// of the other. With 540 columns the wedge meets the top and bottom at x = 324. Pixels are just
// removed, so createCircleMask has to run first, and again before switching lenses.
void AutoDirectionDetect::selectLensMask(bool secondLens) {
  const int rows = baseMask.rows, cols = baseMask.cols;
  cv::Mat wedge = cv::Mat::zeros(rows, cols, CV_8UC1);
  const int x = cvRound(cols * 0.6);
  const std::vector<cv::Point> polygon = {
      {cols / 2, rows / 2}, {x, 0}, {cols - 1, 0}, {cols - 1, rows - 1}, {x, rows - 1}};
  cv::fillPoly(wedge, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255), cv::LINE_8);
  const cv::Mat all(rows, cols, CV_8UC1, cv::Scalar(255));
  firstMask.setTo(0, secondLens ? all : wedge);
  secondMask.setTo(0, secondLens ? wedge : all);
}

// Non-zero pixels of the given masks are cleared. The cuts add up over calls until
// createCircleMask rebuilds the masks.
void AutoDirectionDetect::excludeMaskRegions(const cv::Mat& firstExcluded, const cv::Mat& secondExcluded) {
  firstMask.setTo(0, firstExcluded);
  secondMask.setTo(0, secondExcluded);
}

// Both windows grow together, with a null entry when there is no second frame, so their backs
// belong to the same moment. The oldest pair goes as soon as the size reaches windowSize, which
// leaves at most windowSize - 1 frames: a size of 5 holds 4.
void AutoDirectionDetect::pushFrames(const FramePtr& first, const FramePtr& second) {
  firstWindow.push_back(first);
  secondWindow.push_back(second);
  if (static_cast<int64_t>(firstWindow.size()) >= windowSize) {
    firstWindow.pop_front();
    secondWindow.pop_front();
  }
}

void AutoDirectionDetect::trimKeyFrameWindow() {
  // Without a key frame k stays at the full size and nothing is trimmed. Otherwise it counts the
  // frames from the newest key frame to the back: a key frame at index 30 of 40 gives k = 10,
  // which the minimum raises to 30.
  size_t k = firstWindow.size();
  for (size_t back = 0; back < firstWindow.size(); ++back) {
    const FramePtr& f = firstWindow[firstWindow.size() - 1 - back];
    if (f && f->isKeyFrame) {
      k = back + 1;
      break;
    }
  }
  const size_t keep = std::max(k, static_cast<size_t>(kKeepFrames));
  while (firstWindow.size() > keep) firstWindow.pop_front();
}

void AutoDirectionDetect::stampAttitudes(const FramePtr& first, const Eigen::Quaterniond& attitude,
                                         const FramePtr& second) const {
  // The whole state is replaced, so an earlier position or velocity is lost. The stored attitude
  // takes world directions into the lens frame; its conjugate takes bearings back.
  first->state = MotionState();
  first->state.attitude = mountRotation * attitude;
  if (second) {
    second->state = MotionState();
    second->state.attitude = (relativeRotation.conjugate() * mountRotation) * attitude;
  }
}

Eigen::Vector3d AutoDirectionDetect::processByFlow(const FramePtr& first, const Eigen::Quaterniond& attitude,
                                                   const FramePtr& second) {
  // The order matters. Attitudes come first because addObservation turns bearings into the world
  // frame with them, and the new frames are pushed last because tracking and estimation take the
  // back of each window as the previous frame. Without an estimate, the filter is still run, on a
  // zero measurement.
  stampAttitudes(first, attitude, second);
  trackFeatures(first, second);
  Eigen::Vector3d measurement = Eigen::Vector3d::Zero();
  if (!firstWindow.empty())
    measurement = estimateDirectionByFlow(firstWindow.back(), secondWindow.back(), first, second);
  pushFrames(first, second);
  ++frameCounter;
  Eigen::Vector3d out;
  return headingFilter->Filter(out, measurement);
}

void AutoDirectionDetect::trackLens(Frame& frame, const FramePtr& prev, const CameraPtr& camera, const cv::Mat& mask,
                                    int64_t& nextId) {
  std::vector<cv::Point2f> tracked;
  if (prev) {
    const std::vector<cv::Point2f> prevPoints = featurePoints(*prev);
    std::vector<cv::Point2f> nextPoints;
    std::vector<uint8_t> status;
    std::vector<float> errors;
    tracker->track(prev->image, frame.image, prevPoints, nextPoints, status, errors);
    for (size_t i = 0; i < status.size() && i < prevPoints.size(); ++i) {
      if (status[i] == 0) continue;
      // Uses the same index for points and ids, which works because addObservation appends to both
      // lists together and featurePoints keeps their order. Carrying the id over is what later
      // links the two frames.
      addObservation(frame, nextPoints[i], prev->landmarkIds[i], camera);
      tracked.push_back(nextPoints[i]);
    }
  }
  std::vector<cv::Point2f> fresh;
  tracker->detect(frame.image, mask, tracked, fresh, 0);
  // An id is used up just when the observation is recorded, so a pixel that cannot be
  // back-projected leaves no gap.
  for (const cv::Point2f& p : fresh)
    if (addObservation(frame, p, nextId, camera)) ++nextId;
}

void AutoDirectionDetect::trackFeatures(const FramePtr& first, const FramePtr& second) {
  const FramePtr prev1 = firstWindow.empty() ? nullptr : firstWindow.back();
  // Each lens numbers its landmarks separately, so equal ids in different lenses are unrelated and
  // ids are compared within one lens.
  trackLens(*first, prev1, firstCamera, firstMask, firstNextLandmarkId);
  if (second) {
    const FramePtr prev2 = secondWindow.empty() ? nullptr : secondWindow.back();
    trackLens(*second, prev2, secondCamera, secondMask, secondNextLandmarkId);
  }
}

// Pools the world-frame pairs of both lenses, estimates a direction from those that turned enough
// and moves heading towards it. With fewer than six such pairs it returns zero and leaves heading
// alone. The displacement means are taken before that selection, so slow pairs lower them.
Eigen::Vector3d AutoDirectionDetect::estimateDirectionByFlow(const FramePtr& prev1, const FramePtr& prev2,
                                                             const FramePtr& cur1, const FramePtr& cur2) {
  std::vector<Eigen::Vector3d> p, c;
  double m1 = 0.0, m2 = 0.0;
  if (prev1 && cur1) {
    const std::vector<int64_t> ids = commonLandmarkIds(*prev1, *cur1);
    p = gatherWorldBearings(*prev1, ids);
    c = gatherWorldBearings(*cur1, ids);
    m1 = MeanPlanarDisplacement(p, c);
  }
  if (prev2 && cur2) {
    const std::vector<int64_t> ids = commonLandmarkIds(*prev2, *cur2);
    const std::vector<Eigen::Vector3d> p2 = gatherWorldBearings(*prev2, ids);
    const std::vector<Eigen::Vector3d> c2 = gatherWorldBearings(*cur2, ids);
    m2 = MeanPlanarDisplacement(p2, c2);
    p.insert(p.end(), p2.begin(), p2.end());
    c.insert(c.end(), c2.begin(), c2.end());
  }

  size_t kept = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    // Compacts both lists in place so p[i] and c[i] stay partners. A smaller dot product means a
    // larger turn, and a NaN product is dropped as well.
    if (!(p[i].dot(c[i]) < kMinTurnCos)) continue;
    p[kept] = p[i];
    c[kept] = c[i];
    ++kept;
  }
  p.resize(kept);
  c.resize(kept);
  if (kept < kMinPairs) return Eigen::Vector3d::Zero();

  std::vector<double> inverseDepths;
  Eigen::Vector3d d;
  ceres::estimateDirection(p, c, inverseDepths, d, heading, std::pow(10.0, -solverWeightExponent));

  const float m = static_cast<float>(std::max(m1, m2));
  // The step grows with the square of the larger lens mean: 0.02 gives (0.02 / 0.04)^2 = 0.25, and
  // from 0.04 on the estimate replaces heading entirely. Small, noisy motion therefore shifts it
  // just a little.
  const float blend = m >= kFullUpdateDisplacement
                          ? 1.0f
                          : static_cast<float>((m / kFullUpdateDisplacement) * (m / kFullUpdateDisplacement));
  Eigen::Vector3d h;
  SlerpUnitVector(heading, d, h, blend);
  heading = NormalizedOrSame(h);
  return heading;
}

// Expresses the result in the frame of the second lens at the previous moment. Without prev2 it
// returns zero, although the estimate has already updated heading.
Eigen::Vector3d AutoDirectionDetect::flowDirectionInCamera(const FramePtr& prev1, const FramePtr& prev2,
                                                           const FramePtr& cur1, const FramePtr& cur2) {
  const Eigen::Vector3d d = estimateDirectionByFlow(prev1, prev2, cur1, cur2);
  if (!prev2) return Eigen::Vector3d::Zero();
  return prev2->state.attitude * d;
}

// Finds where the lens z axis points in the world by applying the inverse attitude to it. Each
// call feeds axisFilter, so call it once per frame.
Eigen::Vector3d AutoDirectionDetect::updateAxisDirection(const Eigen::Quaterniond& attitude) {
  const Eigen::Quaterniond r = (mountRotation * attitude).conjugate();
  const Eigen::Vector3d axis = r * Eigen::Vector3d::UnitZ();
  Eigen::Vector3d out;
  return axisFilter->Filter(out, axis);
}

}  // namespace cor
