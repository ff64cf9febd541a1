/*
 * Holds what the motion filters share: a check on a fed time span, the render geometry with its
 * field-of-view conversions, and a lookup in the orientation store. The two overloads that take a
 * GyroStabilizer wrap it in a temporary GyroStore and call the filter's own virtual method, so a
 * derived filter implements just the GyroStore form. The smoothing itself is left to the derived
 * classes.
 */
#include "Stabilization/MotionFilterBase.h"

#include <cmath>

#include "Stabilization/GyroLibraryBackend.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/view_direction.h"
#include "llog/llog.h"

namespace orxrender {

bool MotionFilterBase::RejectReversedSpan(double begin, double end) {
  // An empty span (begin equal to end) passes, and so does a NaN, since comparing with it is
  // false.
  if (!(begin > end)) return false;
  LLOG(INFO) << "------------------ MotionFilter Feed Begin ------------------";
  LLOG(INFO) << "beginTimestamp:" << begin;
  LLOG(INFO) << "endTimestamp:" << end;
  LLOG(INFO) << "------------------ MotionFilter Feed End ------------------";
  LLOG(ERROR) << "gyro data invalid! begin/end time error!";
  return true;
}

Eigen::VectorXd MotionFilterBase::DestinationView(double sphereRadius, double distance, double h, double ratio,
                                                  double xScale, double yScale) {
  const double a = cor::Stabilizer::CalcRenderFovAdjust(distance, h, sphereRadius);
  Eigen::VectorXd view(4);
  // With unit scales and ratio 0.5625 the last two entries are 1920 and 1080, so ratio is height
  // over width.
  view << distance / sphereRadius, a, 1920.0, 1920.0 * ratio * xScale / yScale;
  return view;
}

double MotionFilterBase::StoreUnitScaleGeometry(double sphereRadius, double distance, double verticalFov,
                                                double ratio, double xScale, double yScale) {
  CHECK(xScale == 1.0) << "online filter xScale not implement yet: " << xScale;
  CHECK(yScale == 1.0) << "online filter yScale not implement yet: " << yScale;
  sphereRadius_ = sphereRadius;
  distance_ = distance;
  verticalFov_ = verticalFov;
  ratio_ = ratio;
  // Half-angle tangents scale with image size: tan(verticalFov / 2) = 0.5 and ratio 0.5 give 2
  // atan(1), a horizontal field of 90 degrees, returned as pi / 2.
  return 2.0 * std::atan(std::tan(verticalFov / 2.0) / ratio);
}

void MotionFilterBase::Feed(cor::Stabilizer::GyroStabilizer& store, double begin, double end) {
  GyroLibraryStore view = GyroLibraryStore::Over(store);
  Feed(view, begin, end);
}

Eigen::Quaterniond MotionFilterBase::GetSmoothedFootageOrient(cor::Stabilizer::GyroStabilizer& store, double t) {
  GyroLibraryStore view = GyroLibraryStore::Over(store);
  return GetSmoothedFootageOrient(view, t);
}

Eigen::Quaterniond MotionFilterBase::StoreOrientation(GyroStore& store, double t,
                                                      const Eigen::Quaterniond& previous) {
  Eigen::Quaterniond q = previous;
  store.GetQuaternion(q, t);  // the result code is not needed: it always writes one
  return q;
}

}  // namespace orxrender
