// Motion class of a clip from its accelerometer readings, resampled on a
// 0.05 s grid and turned into the reference frame with the stabiliser's
// orientations: quiet, slow or fast rhythmic (walking, running), irregular.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "gyrostab/gyro_sample.h"

namespace cor {
namespace Stabilizer {

class GyroStabilizer;

enum MotionClass : uint16_t {
  kMotionQuiet = 1,
  kMotionSlowRhythmic = 2,
  kMotionFastRhythmic = 4,
  kMotionIrregular = 8,
  kMotionUnclassified = 256,
};

class MotionClassifier {
 public:
  explicit MotionClassifier(std::shared_ptr<GyroStabilizer> stabilizer);
  // Makes its own stabiliser (gyro type, kind 6, mode 1) and processes the samples.
  MotionClassifier(const std::vector<GyroSample>& samples, int gyroType);

  void Classify(const std::vector<GyroSample>& samples);
  void ClassifyTrack(const std::vector<double>& times, const std::vector<Eigen::Vector3d>& accel);
  uint16_t MajorityClass() const;
  uint16_t ClassAt(double t) const;
  std::vector<std::pair<double, double>> ClassSegments(uint16_t mask, double minDuration) const;
  void ExportGrid(std::vector<double>& times, std::vector<Eigen::Vector3d>& vectors) const;

  Eigen::Vector3d AccelToWorld(double t, const Eigen::Vector3d& a);
  GyroSample SampleToWorld(double t, const GyroSample& s);

  const std::vector<uint16_t>& labels() const { return labels_; }
  const std::vector<double>& rhythm() const { return rhythm_; }

  // Grid points allowed per sample: spans the samples cannot fill are refused.
  static constexpr int kMaxGridPerSample = 16;

 private:
  template <class TimeAt, class VectorAt>
  void BuildGrid(std::size_t count, TimeAt timeAt, VectorAt vectorAt, std::size_t minPoints);
  void Label();

  std::shared_ptr<GyroStabilizer> stabilizer_;
  std::vector<Eigen::Vector3d> world_;
  std::vector<uint16_t> labels_;
  std::vector<double> trend_;
  std::vector<double> gridTimes_;
  std::vector<double> rhythm_;
  double gridStep_ = 0.05;
  double levelThreshold_ = 0.15;
  double trendThreshold_ = 0.0005;
  int slopeSpan_ = 10;
  double slowLow_ = 0.5;
  double fastLow_ = 2.5;
};

}  // namespace Stabilizer
}  // namespace cor
