/*
 * Finds how far a virtual view can turn before its border leaves the image of a real lens.
 * Installing a lens sets the model, the image circle and the fixed rotations; a subclass then
 * supplies the pixel mapping, and its SetView measures the margins of the unturned view. Margins
 * is the basis of the searches: it projects eight border points and returns the smallest distance
 * to the image edge or circle. The angle searches and the shrinking functions bisect on that
 * margin, using the tolerance taken from the unturned view. Set the lens first and the view
 * second, and set the view again after changing the lens, because installing one does not refresh
 * these measurements.
 */
#include "gyrostab/geometry/project_boundary.h"

#include <algorithm>
#include <cmath>

#include "gyrostab/lens_axis.h"
#include "gyrostab/offset/lens_offset.h"
#include "gyrostab/offset/lens_type_tables.h"

namespace cor {
namespace {

// The corners and edge midpoints stand for the whole border. Coordinates run to the full size, so
// a 640 by 360 view has its last corner at (640, 360).
const Eigen::Vector2d* BorderPoints(const Eigen::Vector2d& size, Eigen::Vector2d (&p)[8]) {
  const double w = size[0], h = size[1];
  p[0] = {0, 0};
  p[1] = {w / 2, 0};
  p[2] = {w, 0};
  p[3] = {0, h / 2};
  p[4] = {w, h / 2};
  p[5] = {0, h};
  p[6] = {w / 2, h};
  p[7] = {w, h};
  return p;
}

// The rotation (sin(angle / 2) axis, cos(angle / 2)); the axis is taken as given.
Eigen::Quaterniond AxisTurn(const Eigen::Vector3d& axis, double angle) {
  const double s = std::sin(angle / 2);
  return Eigen::Quaterniond(std::cos(angle / 2), s * axis[0], s * axis[1], s * axis[2]);
}

// An image circle of radius 0 (or below) gives focal lengths of 0 (or below),
// which project nothing.
bool PositiveFocalLengths(const Stabilizer::LensCalibrationArray& lenses) {
  for (int32_t i = 0; i < lenses.count; ++i) {
    // Written as a negation so that a NaN focal length is rejected as well.
    if (!(lenses[i].fx > 0.0 && lenses[i].fy > 0.0)) return false;
  }
  return true;
}

}  // namespace

// Rounds each matrix entry to -1, 0 or 1, so a turn of 0.2 about z (0.98 and 0.199) snaps to the
// identity.
Eigen::Quaterniond SnapRotationToAxes(const Eigen::Quaterniond& q) {
  Eigen::Matrix3d m = q.toRotationMatrix();
  for (int i = 0; i < 9; ++i) m.data()[i] = std::round(m.data()[i]);
  return Eigen::Quaterniond(m);
}

ProjectBoundry::ProjectBoundry() { SetViewMode(1); }

bool ProjectBoundry::SetViewMode(int mode) {
  viewMode = mode;
  // The second factor is a half turn about z; modes other than 0 include it. correction is derived
  // from baseQuaternion, so this must run again whenever baseQuaternion changes.
  correction = mode == 0 ? baseQuaternion : baseQuaternion * Eigen::Quaterniond(0.0, 0.0, 0.0, 1.0);
  return true;
}

void ProjectBoundry::InstallLens(const Stabilizer::LensCalibration& lens) {
  lensRotation = Eigen::Quaterniond(lens.rotation);
  snappedLensRotation = SnapRotationToAxes(lensRotation);
  geometry = CreateGeometry(BuildProjectionParams(lens), lens.modelKind);
  lensFov = Stabilizer::LensTypeFieldOfView(lens.lensType);
  if (geometry) {
    // The limit is opened before measuring, or a lens circle beyond the model's default angle
    // would be refused and come out with the wrong radius.
    geometry->SetFieldOfView(2 * M_PI);
    // lensFov is a full angle in degrees; half of it in radians is the angle from the axis to the
    // rim.
    circleRadius = PixelRadiusOfAngle(*geometry, lensFov * 0.5 * M_PI / 180.0);
    Stabilizer::OpticalAxisQuaternion(baseQuaternion, geometry, lensRotation);
  } else {
    circleRadius = 0.0;
    baseQuaternion = Eigen::Quaterniond::Identity();
  }
  // Keeps the chosen mode but rebuilds correction from the new baseQuaternion.
  SetViewMode(viewMode);
}

bool ProjectBoundry::SetLensParameters(const Stabilizer::LensCalibration& lens) {
  InstallLens(lens);
  lensLayout = 0;
  return geometry != nullptr;
}

bool ProjectBoundry::SetSourceLensOffset(const std::string& offset) {
  Stabilizer::LensCalibrationArray lenses;
  if (Stabilizer::ParseOffset(offset, lenses) != 0 || lenses.count < 1 || !PositiveFocalLengths(lenses)) {
    geometry.reset();
    circleRadius = 0.0;
    baseQuaternion = Eigen::Quaterniond::Identity();
    SetViewMode(viewMode);
    return false;
  }
  InstallLens(lenses[0]);
  if (lenses.count == 2) {
    if (!LensesBackToBack(lenses)) lensLayout = 2;
  } else if (lenses.count > 2) {
    lensLayout = 2;
    return false;
  }
  return geometry != nullptr;
}

double ProjectBoundry::MaxDeviation() const { return kDefaultMaxDeviation; }

// Read from right to left: undo the snapped lens rotation, apply the correction, then the
// orientation q, then the exact lens rotation.
Eigen::Quaterniond ProjectBoundry::ViewToLensRotation(const Eigen::Quaterniond& q) const {
  return lensRotation * q * correction * snappedLensRotation.conjugate();
}

// Without a lens model nothing can be projected: the size is (0, 0) and the
// measurements report a view that does not fit.
Eigen::Vector2d ProjectBoundry::GetLensImageSize() const {
  return geometry ? geometry->GetImageSize() : Eigen::Vector2d::Zero();
}

Eigen::Vector2d ProjectBoundry::Margins(const Eigen::Quaterniond& q) const {
  if (!geometry) return {0.0, 0.0};
  const Eigen::Vector2d lensSize = geometry->GetImageSize();
  const Eigen::Vector2d centre = geometry->GetPrincipalPoint();
  // Starting from half the image caps the margin at what a point in the image centre could have.
  Eigen::Vector2d m = lensSize / 2;
  Eigen::Vector2d border[8];
  BorderPoints(GetViewSize(), border);
  for (const Eigen::Vector2d& p : border) {
    Eigen::Vector2d uv;
    // One border point without a lens pixel is enough to report no room at all.
    if (!ViewToLensPixel(p, uv, q)) return {0.0, 0.0};
    const double dx = std::min(uv[0], lensSize[0] - uv[0]);
    const double dy = std::min(uv[1], lensSize[1] - uv[1]);
    // Distance to the image circle, negative outside it. It limits both axes, while dx and dy each
    // limit only their own.
    const double rc = circleRadius - (uv - centre).norm();
    m[0] = std::min(m[0], std::min(rc, dx));
    m[1] = std::min(m[1], std::min(rc, dy));
  }
  return m;
}

double ProjectBoundry::SmallerMargin(const Eigen::Quaterniond& q) const { return Margins(q).minCoeff(); }

// Assumes f is positive at 0 and changes sign once before hi. lo is the largest angle seen inside
// and hi the smallest seen not inside; 20 halvings of 1.396 leave a bracket of about 1.3e-6.
double ProjectBoundry::Bisect(const std::function<double(double)>& f, double hi, int evaluations) const {
  double lo = 0.0, h = 0.0, d = 0.0;
  for (int i = 0; i < evaluations; ++i) {
    h = (lo + hi) / 2;
    d = f(h);
    if (d > 0)
      lo = h;
    else
      hi = h;
    if (std::abs(d) <= tolerance) break;
  }
  // h may lie slightly outside but within the tolerance; otherwise the last angle known to be
  // inside is returned.
  return std::abs(d) < tolerance ? h : lo;
}

double ProjectBoundry::MaxAngleAlongAxis(const Eigen::Vector3d& axis) const {
  if (!geometry) return 0.0;
  const auto g = [&](double angle) { return SmallerMargin(AxisTurn(axis, angle)); };
  // A view still inside at the largest angle needs no search.
  if (g(kDefaultMaxDeviation) > 0) return kDefaultMaxDeviation;
  return Bisect(g, kDefaultMaxDeviation, 20);
}

double ProjectBoundry::MaxTwistAngle(const Eigen::Quaterniond& q, const Eigen::Vector3d& axis) const {
  if (!geometry) return 0.0;
  const auto g = [&](double angle) { return SmallerMargin(q * AxisTurn(axis, angle)); };
  if (g(0.0) < 0) return 0.0;
  // The atan2 term is half the twist q already has about the axis, so c is what remains of 80
  // degrees: a twist of 10 degrees leaves 70.
  const double c = 2 * (0.6981317007977318 - std::atan2(q.vec().dot(axis), q.w()));
  // A negative c, meaning q is already twisted past the limit, is returned as it is.
  if (c < 0 || g(c) > 0) return c;
  return Bisect(g, c, 20);
}

Eigen::Quaterniond ProjectBoundry::ShrinkToMargin(const Eigen::Quaterniond& deviation, double margin) const {
  if (!geometry) return Eigen::Quaterniond::Identity();
  const Eigen::Vector2d m = Margins(deviation);
  // Below 1e-7 the vector part is too short to give a dependable axis, so such a turn is kept
  // whatever the margin.
  if ((m[0] > margin && m[1] > margin) || deviation.vec().norm() < 1e-7) return deviation;
  Eigen::Quaterniond d = deviation;
  // q and -q are the same rotation; a non-negative w picks the one whose angle is at most pi.
  if (d.w() < 0) d.coeffs() = -d.coeffs();
  const double theta = 2 * std::acos(d.w());
  const Eigen::Vector3d axis = d.vec().normalized();
  double lo = 0.0, hi = theta, h = 0.0, o = 0.0;
  for (int evaluations = 0;;) {
    h = (lo + hi) / 2;
    o = SmallerMargin(AxisTurn(axis, h)) - margin;
    // Twelve halvings narrow the angle to theta / 4096, about 0.02 degrees for a turn of 80. The
    // test precedes the update, so h and lo below still belong to the last evaluation.
    if (++evaluations >= 12 || std::abs(o) <= tolerance) break;
    if (o > 0)
      lo = h;
    else
      hi = h;
  }
  return AxisTurn(axis, (o > 0 || std::abs(o) < tolerance) ? h : lo);
}

Eigen::Quaterniond ProjectBoundry::ShrinkToBoundary(const Eigen::Quaterniond& d) const { return ShrinkToMargin(d, 0.0); }

bool ProjectBoundry::ProjectBorderPointTimed(const Eigen::Vector2d& view, double t, double lineTime, bool vertical,
                                             Eigen::Vector2d& lens, const Eigen::Quaterniond& d,
                                             const Eigen::Quaterniond& qB, const OrientationSource& fA) const {
  if (!ViewToLensPixel(view, lens, d)) return false;
  const Eigen::Vector2d size = geometry->GetImageSize();
  const double t2 = vertical ? t + (lens[1] - size[1] / 2) * lineTime : t + (lens[0] - size[0] / 2) * lineTime;
  return ViewToLensPixel(view, lens, fA(t2) * qB);
}

bool ProjectBoundry::ExceedsBoundary(double t, double lineSpan, bool vertical, const OrientationSource& fA,
                                     const OrientationSource& fB) const {
  if (!geometry) return true;
  const Eigen::Vector2d size = geometry->GetImageSize();
  const double lineTime = lineSpan / (vertical ? size[1] : size[0]);
  // fB is sampled once at t and held for the whole frame; only fA is followed line by line.
  const Eigen::Quaterniond qB = fB(t);
  const Eigen::Quaterniond d = fA(t) * qB;
  Eigen::Vector2d border[8];
  BorderPoints(GetViewSize(), border);
  for (const Eigen::Vector2d& p : border) {
    Eigen::Vector2d uv = Eigen::Vector2d::Zero();
    if (!ProjectBorderPointTimed(p, t, lineTime, vertical, uv, d, qB, fA) || uv[0] <= 0 || uv[0] >= size[0] ||
        uv[1] <= 0 || uv[1] >= size[1])
      return true;
  }
  return false;
}

void ProjectBoundry::MeasureIdentityView() {
  identityMargins = Margins(Eigen::Quaterniond::Identity());
  // A ten-thousandth of the larger margin: 200 pixels of room let the searches stop within 0.02
  // pixels.
  tolerance = identityMargins.maxCoeff() * 1e-4;
}

std::shared_ptr<ProjectBoundry> CreateProjectBoundry(int code) {
  switch (code) {
    case 0:
      return std::make_shared<StereoscopicProjectBoundry>();
    case 1:
      return std::make_shared<PerspectiveProjectBoundry>();
    default:
      return nullptr;
  }
}

}  // namespace cor
