// Raw data built in memory for the stabiliser tests: gyro records turning at
// known rates, exposure and time-lapse records, a live gyro source, and
// quaternion comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Source/RawDataBuffer.h"
#include "Stabilization/RawData.h"

namespace orxrender_test {

using orxrender::RawGyroItem;

// n records at 200 Hz from first (ms): gravity straight down, a turn of
// rate rad/s about z with a small wobble about x.
inline std::vector<RawGyroItem> TurningRecords(size_t n, int64_t first = 1000, double rate = 0.5) {
  std::vector<RawGyroItem> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = 0.005 * static_cast<double>(i);
    out[i].timestamp = first + static_cast<int64_t>(i) * 5;
    out[i].values[2] = -1.0;
    out[i].values[3] = 0.2 * std::sin(2.0 * M_PI * t);
    out[i].values[5] = rate;
  }
  return out;
}

inline std::shared_ptr<orxrender::FixedGyroRawData> Gyro(const std::vector<RawGyroItem>& items, int gyroType = 0,
                                                         int64_t firstFrame = 1000) {
  return std::make_shared<orxrender::FixedGyroRawData>(
      gyroType, firstFrame, std::make_shared<orxrender::MemoryBuffer<RawGyroItem>>(items));
}

// A gyro source that reports itself as live.
class LiveGyroRawData : public orxrender::FixedGyroRawData {
 public:
  using FixedGyroRawData::FixedGyroRawData;
  int32_t GetGyroSourceType() const override { return 1; }
};

inline std::shared_ptr<orxrender::FixedExposureRawData> Exposure(
    const std::vector<orxrender::RawExposureItem>& items, int64_t offset = 1000) {
  return std::make_shared<orxrender::FixedExposureRawData>(
      offset, std::make_shared<orxrender::MemoryBuffer<orxrender::RawExposureItem>>(items));
}

inline std::shared_ptr<orxrender::FixedTimelapseRawData> Timelapse(const std::vector<int64_t>& stamps,
                                                                   double rate = 30.0) {
  std::vector<orxrender::RawTimelapseItem> items;
  for (int64_t t : stamps) items.push_back(orxrender::RawTimelapseItem{t});
  auto data = std::make_shared<orxrender::FixedTimelapseRawData>(
      rate, std::make_shared<orxrender::MemoryBuffer<orxrender::RawTimelapseItem>>(items));
  if (!stamps.empty()) data->SetFirstTimestamp(stamps.front());
  return data;
}

inline glm::quat ToGlm(const Eigen::Quaterniond& q) {
  return glm::quat(static_cast<float>(q.w()), static_cast<float>(q.x()), static_cast<float>(q.y()),
                   static_cast<float>(q.z()));
}

// The angle (radians) between two rotations, sign of the quaternion ignored.
inline double AngleBetween(const glm::quat& a, const glm::quat& b) {
  const double d = std::fabs(static_cast<double>(glm::dot(glm::normalize(a), glm::normalize(b))));
  return 2.0 * std::acos(std::min(1.0, d));
}

#define EXPECT_SAME_ROTATION(a, b, tol) EXPECT_LT(orxrender_test::AngleBetween((a), (b)), (tol))

}  // namespace orxrender_test
