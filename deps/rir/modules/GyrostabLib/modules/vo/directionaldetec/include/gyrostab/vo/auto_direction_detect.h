// The working object of the automatic direction detection: per lens a short
// window of recent frames, the lens geometry and a detection mask; the KLT
// tracker, the BRISK extractor and two direction filters; and the running
// estimate of the direction of travel.
//
// Quaternions are Eigen's (stored x, y, z, w); `a * b` is the Hamilton
// product and `q * v` rotates v by q. A frame's attitude carries world
// bearings into its lens frame.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "gyrostab/cameras/camera_geometry_base.h"
#include "gyrostab/sphere_position_ekf.h"
#include "gyrostab/vo/frame.h"
#include "gyrostab/vo/klt_tracker.h"

namespace cor {

class AutoDirectionDetect {
 public:
  using CameraPtr = std::shared_ptr<cameras::CameraGeometryBase>;

  AutoDirectionDetect();
  ~AutoDirectionDetect();

  // Optical-flow step: stamps the attitudes, tracks and tops up features,
  // estimates the direction of travel from the landmarks both frames of a
  // lens share and returns the heading filter's output.
  Eigen::Vector3d processByFlow(const FramePtr& first, const Eigen::Quaterniond& attitude, const FramePtr& second);
  // Descriptor-matching step: BRISK features of each new frame matched
  // against the previous frame of its lens.
  Eigen::Vector3d processByMatching(const FramePtr& first, const Eigen::Quaterniond& attitude,
                                    const FramePtr& second);
  // The first lens's optical axis in the world, filtered.
  Eigen::Vector3d updateAxisDirection(const Eigen::Quaterniond& attitude);

  void trackFeatures(const FramePtr& first, const FramePtr& second);
  Eigen::Vector3d estimateDirectionByFlow(const FramePtr& prev1, const FramePtr& prev2, const FramePtr& cur1,
                                          const FramePtr& cur2);
  // The same estimate in the frame of the previous second-lens frame; the
  // zero vector without one.
  Eigen::Vector3d flowDirectionInCamera(const FramePtr& prev1, const FramePtr& prev2, const FramePtr& cur1,
                                        const FramePtr& cur2);

  void detectDescriptors(const FramePtr& frame, const CameraPtr& camera);
  Eigen::Vector3d estimateDirectionByMatching(const FramePtr& prev1, const FramePtr& prev2, const FramePtr& cur1,
                                              const FramePtr& cur2);
  Eigen::Vector3d matchingDirectionInCamera(const FramePtr& prev1, const FramePtr& prev2, const FramePtr& cur1,
                                            const FramePtr& cur2);

  // Diagnostics: the landmarks two frames share, side by side; a frame as an
  // equirectangular image through the first lens's camera.
  void drawTrackedMatches(const FramePtr& a, const FramePtr& b, const CameraPtr& camera, cv::Mat& out) const;
  void renderEquirectangular(const FramePtr& frame, cv::Mat& out) const;

  void pushFrames(const FramePtr& first, const FramePtr& second);
  void trimKeyFrameWindow();

  void setImageSize(int32_t width, int32_t height);
  // Replaces the first camera by lens `index` of the offset text (nothing
  // changes when the text has no such lens).
  void setCamera(const std::string& offset, int32_t index);
  bool setHeadingFilterNoise(double value);

  // Masks: 0 forbids new features there.
  void createCircleMask(int32_t width, int32_t height);
  void selectLensMask(bool secondLens);
  void excludeMaskRegions(const cv::Mat& firstExcluded, const cv::Mat& secondExcluded);

  // Feature observations of frames. A pixel whose back-projection fails (or
  // a missing camera) records nothing and gives false.
  static bool addObservation(Frame& frame, const cv::Point2f& pixel, int64_t id, const CameraPtr& camera);
  static std::vector<cv::Point2f> featurePoints(const Frame& frame);
  // Sorted intersection of the two id lists (duplicates min(k, m) times).
  static std::vector<int64_t> commonLandmarkIds(const Frame& a, const Frame& b);
  // World bearing per id; (0, 0, 0) for an id the frame has not seen.
  static std::vector<Eigen::Vector3d> gatherWorldBearings(const Frame& frame, const std::vector<int64_t>& ids);
  static int32_t countCommonLandmarks(const Frame& a, const Frame& b);
  static void commonObservations(const Frame& a, const Frame& b, std::vector<Eigen::Vector3d>& outA,
                                 std::vector<Eigen::Vector3d>& outB, std::vector<int32_t>& outIds);
  // The unit direction carrying the largest share of the vectors' squared length.
  static std::vector<double> principalDirection(const std::vector<std::vector<double>>& vectors);

  std::deque<FramePtr> firstWindow;
  std::deque<FramePtr> secondWindow;
  int32_t windowSize = 5;
  Eigen::Quaterniond mountRotation = Eigen::Quaterniond::Identity();
  Eigen::Quaterniond relativeRotation = Eigen::Quaterniond::Identity();
  Eigen::Vector3d heading = Eigen::Vector3d::Zero();
  double solverWeightExponent = 4.0;
  int64_t frameCounter = 0;
  int64_t firstNextLandmarkId = 0;
  int64_t secondNextLandmarkId = 0;
  CameraPtr firstCamera;
  CameraPtr secondCamera;
  std::shared_ptr<SpherePositionEKFilter> headingFilter;
  std::shared_ptr<SpherePositionEKFilter> axisFilter;
  std::shared_ptr<KLTTracker> tracker;
  cv::Ptr<cv::BRISK> descriptorExtractor;
  cv::Mat baseMask;
  cv::Mat firstMask;
  cv::Mat secondMask;

 private:
  // Each new frame's state: zeros and its lens attitude for the body attitude.
  void stampAttitudes(const FramePtr& first, const Eigen::Quaterniond& attitude, const FramePtr& second) const;
  void trackLens(Frame& frame, const FramePtr& prev, const CameraPtr& camera, const cv::Mat& mask, int64_t& nextId);
  void collectMatches(const FramePtr& prev, const FramePtr& cur, std::vector<Eigen::Vector3d>& p,
                      std::vector<Eigen::Vector3d>& c) const;
};

}  // namespace cor
