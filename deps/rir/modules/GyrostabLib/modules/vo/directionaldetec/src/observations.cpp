// Feature observations of frames and what two frames have in common.
#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>

#include <Eigen/SVD>

#include "gyrostab/vo/auto_direction_detect.h"

namespace cor {
namespace {

// Takes copies because both lists must be sorted, and the callers' lists stay index-aligned with
// their keypoints. Duplicates survive as often as they occur in both: {3, 1, 2, 2} and {2, 5, 2,
// 1} give {1, 2, 2}.
std::vector<int64_t> SortedIntersection(std::vector<int64_t> a, std::vector<int64_t> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<int64_t> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// Drops the -1 that descriptor keypoints carry, which does not identify a landmark.
std::vector<int64_t> NonNegative(const std::vector<int64_t>& ids) {
  std::vector<int64_t> out;
  for (const int64_t id : ids)
    if (id >= 0) out.push_back(static_cast<int32_t>(id));
  return out;
}

}  // namespace

// Needs the frame's attitude to be set already, since the bearing is stored in the world frame. On
// failure nothing is recorded, and on success ids and keypoints grow together, which keeps them
// index-aligned.
bool AutoDirectionDetect::addObservation(Frame& frame, const cv::Point2f& pixel, int64_t id,
                                         const CameraPtr& camera) {
  if (!camera) return false;
  Eigen::Vector3d b = Eigen::Vector3d::Zero();
  const bool ok = camera->backProjectPoint(Eigen::Vector2d(pixel.x, pixel.y), b);
  if (b.squaredNorm() > 0.0) b /= b.norm();
  if (!ok) return false;
  frame.landmarkIds.push_back(id);
  frame.keypoints.emplace_back(pixel.x, pixel.y, -std::numeric_limits<double>::infinity());
  // emplace does not overwrite, so a repeated id adds another keypoint but keeps its first
  // bearing.
  frame.worldBearings.emplace(id, frame.state.attitude.conjugate() * b);
  return true;
}

std::vector<cv::Point2f> AutoDirectionDetect::featurePoints(const Frame& frame) {
  std::vector<cv::Point2f> out;
  out.reserve(frame.keypoints.size());
  for (const Eigen::Vector3d& k : frame.keypoints) out.emplace_back(static_cast<float>(k.x()), static_cast<float>(k.y()));
  return out;
}

// Negative ids are not filtered out, so two frames that both hold -1 share it;
// countCommonLandmarks leaves them out.
std::vector<int64_t> AutoDirectionDetect::commonLandmarkIds(const Frame& a, const Frame& b) {
  return SortedIntersection(a.landmarkIds, b.landmarkIds);
}

std::vector<Eigen::Vector3d> AutoDirectionDetect::gatherWorldBearings(const Frame& frame,
                                                                      const std::vector<int64_t>& ids) {
  std::vector<Eigen::Vector3d> out;
  out.reserve(ids.size());
  for (const int64_t id : ids) {
    const auto it = frame.worldBearings.find(id);
    // A missing id yields a zero vector rather than being skipped, so the output lines up with ids
    // and with the list gathered from another frame.
    out.push_back(it == frame.worldBearings.end() ? Eigen::Vector3d::Zero() : it->second);
  }
  return out;
}

int32_t AutoDirectionDetect::countCommonLandmarks(const Frame& a, const Frame& b) {
  return static_cast<int32_t>(SortedIntersection(NonNegative(a.landmarkIds), NonNegative(b.landmarkIds)).size());
}

// Results follow the order of a and are appended to what the outputs already hold. If an id occurs
// several times in b, the first one is used.
void AutoDirectionDetect::commonObservations(const Frame& a, const Frame& b, std::vector<Eigen::Vector3d>& outA,
                                             std::vector<Eigen::Vector3d>& outB, std::vector<int32_t>& outIds) {
  std::unordered_map<int64_t, size_t> inB;
  for (size_t i = 0; i < b.landmarkIds.size(); ++i)
    if (b.landmarkIds[i] >= 0) inB.emplace(b.landmarkIds[i], i);
  for (size_t i = 0; i < a.landmarkIds.size(); ++i) {
    const int64_t id = a.landmarkIds[i];
    if (id < 0) continue;
    const auto it = inB.find(id);
    if (it == inB.end()) continue;
    outA.push_back(a.keypoints[i]);
    outB.push_back(b.keypoints[it->second]);
    outIds.push_back(static_cast<int32_t>(id));
  }
}

// Sums the outer products and takes the strongest singular vector, which comes first because
// singular values are sorted downwards. For (1, 0), (-2, 0), (0, 1) the sum is diag(5, 1) and the
// result is (1, 0) up to sign. Opposite vectors reinforce each other, and every vector needs the
// length of the first.
std::vector<double> AutoDirectionDetect::principalDirection(const std::vector<std::vector<double>>& vectors) {
  if (vectors.empty()) return {};
  const Eigen::Index n = static_cast<Eigen::Index>(vectors.front().size());
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
  for (const std::vector<double>& v : vectors) {
    const Eigen::Map<const Eigen::VectorXd> x(v.data(), n);
    m += x * x.transpose();
  }
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(m, Eigen::ComputeFullU);
  const Eigen::VectorXd u = svd.matrixU().col(0);
  return std::vector<double>(u.data(), u.data() + n);
}

}  // namespace cor
