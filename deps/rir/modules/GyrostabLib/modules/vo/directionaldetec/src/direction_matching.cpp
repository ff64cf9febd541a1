// Descriptor-matching mode of the direction detector and its diagnostic
// renderings.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "gyrostab/orientation.h"
#include "gyrostab/vo/auto_direction_detect.h"
#include "gyrostab/vo/translation_direction.h"

namespace cor {
namespace {

// Applied after sorting by distance, so the closest matches survive the cut.
constexpr size_t kMaxMatches = 800;
constexpr float kMaxHammingDistance = 30.0f;
// The count has to exceed this, so 11 pairs over both lenses are the least that give an estimate.
constexpr size_t kMinMatchedPairs = 10;

}  // namespace

Eigen::Vector3d AutoDirectionDetect::processByMatching(const FramePtr& first, const Eigen::Quaterniond& attitude,
                                                       const FramePtr& second) {
  // Detection may come before the attitudes are stamped because it stores bearings in the lens
  // frame; collectMatches rotates them later. The windows are pushed last so that their backs are
  // still the previous frames during estimation.
  detectDescriptors(first, firstCamera);
  if (second) detectDescriptors(second, secondCamera);
  stampAttitudes(first, attitude, second);
  Eigen::Vector3d result = Eigen::Vector3d::Zero();
  if (frameCounter > 0 && !firstWindow.empty()) {
    result = estimateDirectionByMatching(firstWindow.back(), secondWindow.back(), first, second);
  } else {
    // With nothing to compare against, the frame starts the sequence as a key frame and the result
    // is zero. The heading filter is not run in this case.
    first->isKeyFrame = true;
  }
  pushFrames(first, second);
  ++frameCounter;
  return result;
}

// Fills the frame with lens-frame bearings, descriptors and the table that links the two. Unlike
// the flow mode, keypoints hold bearings here rather than pixels, and they get the id -1 because
// matching is by descriptor and not by landmark.
void AutoDirectionDetect::detectDescriptors(const FramePtr& frame, const CameraPtr& camera) {
  std::vector<cv::KeyPoint> keypoints;
  descriptorExtractor->detect(frame->image, keypoints, baseMask);

  // Keep the keypoints whose direction lies in front of the lens: a rejected
  // one is swapped with the last one not yet examined.
  std::vector<Eigen::Vector3d> directions;
  size_t end = keypoints.size();
  for (size_t i = 0; i < end;) {
    Eigen::Vector3d b = Eigen::Vector3d::Zero();
    const bool ok =
        camera && camera->backProjectPoint(Eigen::Vector2d(keypoints[i].pt.x, keypoints[i].pt.y), b);
    if (ok && b.z() > 0.0) {
      // i moves on just for an accepted keypoint, so directions[i] always belongs to keypoints[i].
      // After a rejection the same slot is examined again, as it now holds another keypoint:
      // rejecting the second of A, B, C, D leaves A, D, C.
      directions.push_back(b);
      ++i;
    } else {
      --end;
      std::swap(keypoints[i], keypoints[end]);
    }
  }
  keypoints.resize(end);

  // BRISK drops keypoints it cannot describe (too near the border) and keeps
  // the order of the rest, so descriptor rows are mapped back to the kept
  // directions by position.
  std::vector<cv::KeyPoint> described = keypoints;
  cv::Mat descriptors;
  descriptorExtractor->compute(frame->image, described, descriptors);

  // Offset for keypoints already in the frame, so that the row table indexes the whole list and
  // not just this batch.
  const int32_t base = static_cast<int32_t>(frame->keypoints.size());
  for (const Eigen::Vector3d& b : directions) {
    frame->keypoints.push_back(b);
    frame->landmarkIds.push_back(-1);
  }
  size_t next = 0;
  std::vector<int32_t> rows;
  std::vector<int> usedRows;
  // Both lists share one order, so a single forward pass pairs them. If A, B, C were kept and B
  // could not be described, descriptor rows 0 and 1 map to base + 0 and base + 2.
  for (int r = 0; r < static_cast<int>(described.size()) && r < descriptors.rows; ++r) {
    while (next < keypoints.size() && keypoints[next].pt != described[r].pt) ++next;
    if (next == keypoints.size()) break;
    rows.push_back(base + static_cast<int32_t>(next));
    usedRows.push_back(r);
    ++next;
  }
  // Copies the rows that found a keypoint, so that row k of the stored descriptors belongs to
  // rows[k].
  cv::Mat kept(static_cast<int>(usedRows.size()), descriptors.cols, descriptors.type());
  for (size_t k = 0; k < usedRows.size(); ++k) descriptors.row(usedRows[k]).copyTo(kept.row(static_cast<int>(k)));
  frame->descriptors = kept;
  frame->keypointRows.insert(frame->keypointRows.end(), rows.begin(), rows.end());
}

// Appends matched world bearings to p and c without clearing them, so two calls pool both lenses.
// A missing frame or empty descriptors add nothing.
void AutoDirectionDetect::collectMatches(const FramePtr& prev, const FramePtr& cur, std::vector<Eigen::Vector3d>& p,
                                         std::vector<Eigen::Vector3d>& c) const {
  if (!prev || !cur || prev->descriptors.empty() || cur->descriptors.empty()) return;
  // Cross-checking keeps a pair just when each descriptor is the other's nearest, so no keypoint
  // appears in two matches.
  cv::BFMatcher matcher(cv::NORM_HAMMING, true);
  std::vector<cv::DMatch> matches;
  matcher.match(prev->descriptors, cur->descriptors, matches);
  // The stable sort keeps the matcher's order among equal distances, so the cut at the match limit
  // is repeatable. The sorting is also what allows the tail to be erased from the first match
  // above the distance limit; a distance of exactly 30 stays.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const cv::DMatch& a, const cv::DMatch& b) { return a.distance < b.distance; });
  if (matches.size() > kMaxMatches) matches.resize(kMaxMatches);
  const auto far = std::find_if(matches.begin(), matches.end(),
                                [](const cv::DMatch& m) { return m.distance > kMaxHammingDistance; });
  matches.erase(far, matches.end());
  const Eigen::Quaterniond toWorldPrev = prev->state.attitude.conjugate();
  const Eigen::Quaterniond toWorldCur = cur->state.attitude.conjugate();
  for (const cv::DMatch& m : matches) {
    // Match indices are descriptor rows, not keypoint indices, hence the step through
    // keypointRows. Rotating by the inverse attitudes removes the camera's own turning, so what
    // remains between p and c comes from its movement.
    p.push_back(NormalizedOrSame(toWorldPrev * prev->keypoints[prev->keypointRows[m.queryIdx]]));
    c.push_back(NormalizedOrSame(toWorldCur * cur->keypoints[cur->keypointRows[m.trainIdx]]));
  }
}

Eigen::Vector3d AutoDirectionDetect::estimateDirectionByMatching(const FramePtr& prev1, const FramePtr& prev2,
                                                                 const FramePtr& cur1, const FramePtr& cur2) {
  std::vector<Eigen::Vector3d> p, c;
  collectMatches(prev1, cur1, p, c);
  // Both lenses can share one list because the bearings are already in the world frame.
  collectMatches(prev2, cur2, p, c);
  Eigen::Vector3d d = Eigen::Vector3d::Zero();
  if (p.size() > kMinMatchedPairs) {
    std::vector<double> inverseDepths;
    // Passes a zero vector where the flow mode passes heading, so this mode neither reads nor
    // changes heading and keeps its continuity in headingFilter alone.
    ceres::estimateDirection(p, c, inverseDepths, d, Eigen::Vector3d::Zero(), std::pow(10.0, -solverWeightExponent));
  }
  d = NormalizedOrSame(d);
  Eigen::Vector3d out;
  // The filter is run even when too few pairs were found, in which case d was left at zero.
  return headingFilter->Filter(out, d);
}

// Counterpart of flowDirectionInCamera. The heading filter has already advanced by the time a
// missing prev2 turns the result into zero.
Eigen::Vector3d AutoDirectionDetect::matchingDirectionInCamera(const FramePtr& prev1, const FramePtr& prev2,
                                                               const FramePtr& cur1, const FramePtr& cur2) {
  const Eigen::Vector3d d = estimateDirectionByMatching(prev1, prev2, cur1, cur2);
  if (!prev2) return Eigen::Vector3d::Zero();
  return prev2->state.attitude * d;
}

// Draws the landmarks shared by two frames side by side. Both frames must exist and hold
// single-channel images, as the grey-to-colour conversion needs them.
void AutoDirectionDetect::drawTrackedMatches(const FramePtr& a, const FramePtr& b, const CameraPtr& camera,
                                             cv::Mat& out) const {
  const std::vector<int64_t> ids = commonLandmarkIds(*a, *b);
  const std::vector<Eigen::Vector3d> wa = gatherWorldBearings(*a, ids);
  const std::vector<Eigen::Vector3d> wb = gatherWorldBearings(*b, ids);
  std::vector<cv::KeyPoint> ka, kb;
  std::vector<cv::DMatch> matches;
  for (size_t i = 0; i < ids.size(); ++i) {
    // Starting at zero means that without a camera the points are drawn at the image origin. The
    // dynamic vector type is what projectPoint takes for its output.
    Eigen::VectorXd pa = Eigen::Vector2d::Zero(), pb = Eigen::Vector2d::Zero();
    if (camera) {
      // World bearings go back into each lens frame through that frame's own attitude before
      // projection.
      camera->projectPoint(a->state.attitude * wa[i], pa);
      camera->projectPoint(b->state.attitude * wb[i], pb);
    }
    ka.emplace_back(static_cast<float>(pa[0]), static_cast<float>(pa[1]), 1.f, -1.f, 0.f, 0, -1);
    kb.emplace_back(static_cast<float>(pb[0]), static_cast<float>(pb[1]), 1.f, -1.f, 0.f, 0, -1);
    matches.emplace_back(static_cast<int>(i), static_cast<int>(i), -1, 10.f);
  }
  cv::Mat colourA, colourB;
  cv::cvtColor(a->image, colourA, cv::COLOR_GRAY2BGR);
  cv::cvtColor(b->image, colourB, cv::COLOR_GRAY2BGR);
  cv::drawMatches(colourA, ka, colourB, kb, matches, out);
  // A view into out, so the markers below appear in the result. Its width and height come from the
  // first image, which assumes equally large images.
  cv::Mat right = out(cv::Rect(colourA.cols, 0, colourA.cols, colourA.rows));
  for (const Eigen::Vector3d& k : b->keypoints) {
    // Reads x and y as pixels, which holds for frames filled by the flow mode and not for those
    // filled by detectDescriptors.
    const cv::Point at(cvRound(static_cast<float>(k.x())), cvRound(static_cast<float>(k.y())));
    cv::drawMarker(right, at, cv::Scalar(0, 0, 128), cv::MARKER_STAR, 2, 1, cv::LINE_8);
  }
}

// Builds a lookup map from output pixel to source pixel and lets remap sample the frame. Row 0
// looks straight up, row 240 is the horizon, and column 480 is longitude pi. Without a first
// camera the map keeps its outside position everywhere and the picture is black.
void AutoDirectionDetect::renderEquirectangular(const FramePtr& frame, cv::Mat& out) const {
  constexpr int kRows = 480, kCols = 960;
  constexpr double kStep = 0.006544984694978735;  // pi / 480
  // Directions behind the lens sample the constant border.
  cv::Mat map(kRows, kCols, CV_32FC2, cv::Scalar(-10.f, -10.f));
  if (firstCamera) {
    Eigen::VectorXd pixel(2);
    for (int i = 0; i < kRows; ++i) {
      const double latitude = M_PI / 2 - i * kStep;
      cv::Vec2f* row = map.ptr<cv::Vec2f>(i);
      for (int j = 0; j < kCols; ++j) {
        const double longitude = j * kStep;
        const Eigen::Vector3d v(std::cos(longitude) * std::cos(latitude), std::sin(longitude) * std::cos(latitude),
                                std::sin(latitude));
        const Eigen::Vector3d w = frame->state.attitude * v;
        // Back-facing directions are skipped before projection, so they cannot be mapped onto a
        // pixel of the front view.
        if (!(w.z() > 0.0)) continue;
        // Reset for each direction, so a projection that writes nothing samples the black border
        // instead of repeating the previous pixel.
        pixel << -10.0, -10.0;
        firstCamera->projectPoint(w, pixel);
        row[j] = cv::Vec2f(static_cast<float>(pixel[0]), static_cast<float>(pixel[1]));
      }
    }
  }
  cv::remap(frame->image, out, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
}

}  // namespace cor
