#include "steadix/steadixBase.h"

#include <cmath>
#include <vector>

#include "llog/llog.h"
#include "steadix/steadix.h"
#include "steadix/steadix_cuda.h"
#include "steadix/steadix_opencl.h"
#include "steadix/steadix_vulkan.h"
#include "steadix/warp.h"

namespace steadix {
namespace {

Quatd FromEigen(const Eigen::Quaterniond& q) { return Quatd{q.x(), q.y(), q.z(), q.w()}; }

Quatf Narrow(const Quatd& q) {
  return Quatf{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
               static_cast<float>(q.w)};
}

// The stabiliser's orientation at a time, looked up as the sweep's samples
// are (a batch of one): near the gyro record's ends a single lookup holds
// the end orientation where a batch carries the record's motion on, and the
// map turns by the centre's orientation against its samples' (a map turned by
// that difference where none is due). A store that answers no batch gives
// its single lookup.
Eigen::Quaterniond OrientationAt(GyroStabilizer& gyro, double time) {
  std::vector<Eigen::Quaterniond> got;
  if (gyro.GetQuaternions({time}, got) == 0 && got.size() == 1) return got.front();
  Eigen::Quaterniond q;
  gyro.GetQuaternion(q, time);
  return q;
}

}  // namespace

Quatf GetQuaternionAt(GyroStabilizer& gyro, double time) { return Narrow(FromEigen(OrientationAt(gyro, time))); }

bool PrepareMapImage(cv::OutputArray map, cv::Mat& image) {
  if (map.empty()) {
    map.create(kDefaultMapRows, kDefaultMapCols, CV_32FC2);
  } else if (map.type() != CV_32FC2 || map.rows() < 2) {
    LLOG(VERBOSE) << "steadix map must be CV_32FC2 with at least 2 rows, got type:" << map.type()
                  << " rows:" << map.rows();
    return false;
  }
  image = map.getMat();
  return true;
}

FramePreparation PrepareFrame(GyroStabilizer& gyro, int rows, int cols, const float* r_w_f0,
                              const float* r_m_i, double time, double sweep) {
  FramePreparation p;
  p.thetaStep = M_PI / (rows - 1);
  p.phiStep = 2.0 * M_PI / cols;
  p.r_m_i = QuatFrom(r_m_i);
  p.r_w_f0 = QuatFrom(r_w_f0);
  const Eigen::Quaterniond mid = OrientationAt(gyro, time);
  p.r_m_f0 = QuatSandwich(p.r_m_i, Narrow(FromEigen(mid)), p.r_w_f0);

  std::vector<double> times(kSweepSamples);
  for (int k = 0; k < kSweepSamples; ++k) times[k] = (time - sweep * 0.5) + k * 0.02 * sweep;
  std::vector<Eigen::Quaterniond> got;
  gyro.GetQuaternions(times, got);
  if (got.size() == times.size()) {
    p.samples.reserve(got.size());
    for (const Eigen::Quaterniond& q : got) p.samples.push_back(FromEigen(q));
  } else {
    // A store without orientations answers no samples: hold the mid orientation.
    p.samples.assign(kSweepSamples, FromEigen(mid));
  }
  return p;
}

std::shared_ptr<SteadixRenderBase> SteadixRenderBase::create(int platform) {
  // Back ends of other platforms add their renderers here.
  switch (platform) {
    case kPlatformCuda:
      if (auto renderer = cuda::MakeRender()) return renderer;
      break;
    case kPlatformCpu:
      return std::make_shared<SteadixRender>();
    case kPlatformOpenCL2:
      return std::make_shared<opencl2::SteadixRender>();
    case kPlatformVulkan:
      if (auto renderer = vulkan::MakeRender()) return renderer;
      break;
    default:
      break;
  }
  LLOG(VERBOSE) << "unsupport platform:" << platform;
  return nullptr;
}

void SteadixRenderBase::ComputeMapAndRemap(cv::InputArray src, const float* r_w_f0,
                                           const float* r_m_i, cv::OutputArray dst, double time,
                                           double sweep, bool horizontal) {
  cv::Mat map;
  ComputeMap(map, r_w_f0, r_m_i, time, sweep, horizontal);
  if (map.empty()) {
    LLOG(VERBOSE) << "steadix: no map computed, nothing remapped";
    return;
  }
  remap(src, dst, map);
}

}  // namespace steadix
