/*
 * Runs each frame's raw orientation through a footage Kalman filter and returns the result at
 * once; no window of samples is kept here. Init picks and creates the inner filter, the setters
 * pass lens offset, geometry and tuning on to it, and GetSmoothedFootageOrient reads the store and
 * filters. Init must come first: values set before it do not reach the filter it creates.
 */
#include "Stabilization/RealTimeKFFilter.h"

#include <cmath>

#include "Stabilization/Stabilizer.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/kalman/footage_kf.h"
#include "llog/llog.h"

namespace orxrender {

RealTimeKFFilter::~RealTimeKFFilter() = default;

void RealTimeKFFilter::Init(int32_t, int32_t stabType, double, std::vector<int64_t>, int32_t filterInstanceType) {
  stabType_ = stabType;
  LLOG(INFO) << "------------------ RealTimeKFFilter Construction Begin ------------------";
  LLOG(INFO) << "stabType:" << StabTypeName(stabType);
  LLOG(INFO) << "------------------ RealTimeKFFilter Construction End ------------------";
  filterInstanceType_ = filterInstanceType;
  // The stabiliser creates this filter for types 2 (orientation) and 4
  // (motion); 3 and 5 name the same two filters.
  int code = 1;
  switch (static_cast<FilterInstanceType>(filterInstanceType)) {
    case FilterInstanceType::ONLINE_KALMAN_ORIENT:
    case FilterInstanceType::FILE_MOTION_ORIENT:
      code = 1;
      break;
    case FilterInstanceType::ONLINE_KALMAN_MOTION:
    case FilterInstanceType::FILE_MOTION:
      code = 0;
      break;
    default:
      LLOG(ERROR) << "filterInstanceType error.";
      break;
  }
  // A repeated Init replaces the previous filter, so the settings have to be applied again.
  innerFilter_ = cor::CreateFootageKfFilter(code);
}

void RealTimeKFFilter::SetGyroFilterSourceLensOffset(const std::string& offset) {
  sourceLensOffset_ = offset;
  if (innerFilter_)
    innerFilter_->SetSourceLensOffset(offset);
  else
    LLOG(ERROR) << "FootageFilterBase_KF is empty.";
}

void RealTimeKFFilter::SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov,
                                                    double ratio, double xScale, double yScale) {
  // The angle comes back in radians and the inner filter is given degrees: the factor below is 180
  // / pi, so pi / 2 is passed as 90.
  const double h = StoreUnitScaleGeometry(sphereRadius, distance, verticalFov, ratio, xScale, yScale);
  if (innerFilter_)
    innerFilter_->SetRenderFovAdjust(sphereRadius, distance, h * 57.29577951308232, ratio);
  else
    LLOG(ERROR) << "FootageFilterBase_KF is empty.";
}

// The inner filter is not told t, so it sees just the sequence of calls: ask once per frame and in
// time order.
Eigen::Quaterniond RealTimeKFFilter::GetSmoothedFootageOrient(GyroStore& store, double t) {
  if (!innerFilter_) {
    LLOG(ERROR) << "FootageFilterBase_KF is empty.";
    return Eigen::Quaterniond::Identity();
  }
  const Eigen::Quaterniond q = StoreOrientation(store, t);
  // Eigen leaves a default-constructed quaternion uninitialised, hence the explicit identity.
  Eigen::Quaterniond out = Eigen::Quaterniond::Identity();
  innerFilter_->FilterQuaternion(out, q, stabType_);
  return out;
}

void RealTimeKFFilter::SetCenterViewPort(float x, float y, float z) {
  if (!innerFilter_) {
    LLOG(ERROR) << "filter is empty.";
    return;
  }
  LLOG(INFO) << "CenterViewpoort x:" << x << " y:" << y << " z:" << z;
  innerFilter_->SetCenterViewPort(Eigen::Vector3d(x, y, z));
}

// The factors are not stored in this class, so a call before Init logs an error and its values are
// lost.
void RealTimeKFFilter::SetSmoothFactor(double smoothCoefs, double vsmoothCoefs) {
  if (!innerFilter_) {
    LLOG(ERROR) << "filter is empty.";
    return;
  }
  LLOG(INFO) << "smoothCoefs:" << smoothCoefs << " vsmoothCoefs:" << vsmoothCoefs;
  innerFilter_->SetSmoothFactor(smoothCoefs, vsmoothCoefs);
}

}  // namespace orxrender
