/*
 * Refits the radius-over-angle curve of each lens to another lens model: the curve is sampled
 * every 0.1 degrees and Ceres searches for the parameters that reproduce the samples. One road
 * ends in lens and orientation numbers, which the script writer formats as text; the other ends in
 * a new version 3 record. Both refuse lens types without a field of view before any curve is
 * evaluated, and both work on halved widths for a two-lens image. Lenses are solved one after
 * another and share no solver state.
 */
#include "LensOffset/LensFits.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include <ceres/ceres.h>

#include "LensOffset/LensModel.h"
#include "LensOffset/LensOffset.h"
#include "OffsetRewrite.h"
#include "Source/LensTables.h"
#include "knifebase/AsideFile.h"

namespace cor {
namespace {

using namespace offset_rewrite;

constexpr double kPi = 3.141592653589793;

// Solves with dense QR and no log; true when the solve converged below
// `maxCost`.
bool SolveQuietly(ceres::Problem& problem, double maxCost) {
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_QR;
  options.logging_type = ceres::SILENT;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  // Ceres reports half the sum of squared residuals, so a limit of 0.001 allows a sum of 0.002.
  // Stopping at the iteration limit is not CONVERGENCE and counts as failure however small the
  // cost is.
  return summary.termination_type == ceres::CONVERGENCE && summary.final_cost < maxCost;
}

// The lens type's polynomial for angles in radians, normalised to slope 1:
// P(t) = t + k1t² + k2t³ + k3t⁴.
struct RadianPolynomial {
  // Putting a = t·d into the degree polynomial and dividing by its linear term c1·d gives these
  // factors, for example c2·d²/(c1·d) = c2·d/c1. The constant c0 is dropped, so P(0) = 0. c1 must
  // not be 0.
  explicit RadianPolynomial(int lensType) {
    std::vector<double> c;
    orxrender::ResolveLensDistortionCoefficients(c, lensType);
    const double d = 180.0 / kPi;
    k1 = c[2] * d / c[1];
    k2 = c[3] * d * d / c[1];
    k3 = c[4] * d * d * d / c[1];
  }
  double operator()(double t) const { return t + k1 * t * t + k2 * t * t * t + k3 * t * t * t * t; }
  double k1, k2, k3;
};

// Image orientation (yaw, pitch, roll in degrees) of a rotation matrix.
std::vector<double> OrientationOf(const cv::Mat& m) {
  // The entries read below belong to the product Ry(yaw)·Rx(pitch)·Rz(roll), the order in which
  // FitPTGuiLens builds its matrix; another build order would need other entries.
  const float toDegrees = 180.0f / 3.1415927f;
  // "+ 0.0f" writes a zero angle as 0, never as -0.
  const float yaw = std::atan2(m.at<float>(0, 2), m.at<float>(2, 2)) * toDegrees + 0.0f;
  const float pitch = std::asin(-m.at<float>(1, 2)) * toDegrees + 0.0f;
  const float roll = std::atan2(m.at<float>(1, 0), m.at<float>(1, 1)) * toDegrees + 0.0f;
  return {yaw, pitch, roll};
}

// One image line of the script: position, orientation and lens.
void WriteImageLine(std::ostream& s, const char* head, const std::vector<double>& lens,
                    const std::vector<double>& orientation) {
  // The orientation list holds yaw, pitch, roll, but the line wants y, r, p, hence index 2 before
  // index 1.
  s << head << lens[0] << " h" << lens[1] << " f2" << " y" << orientation[0] << " r" << orientation[2] << " p"
    << orientation[1] << " v" << lens[2] << " a" << lens[3] << " b" << lens[4] << " c" << lens[5] << " d"
    << lens[6] << " e" << lens[7] << " g0 t0" << "\n";
}

}  // namespace

int FitPTGuiLens(const std::string& offset, double yaw, double pitch, double roll,
                 std::vector<std::vector<double>>& perLens, std::vector<std::vector<double>>& orientations) {
  LensOffset record;
  Lenses l;
  if (!ReadLenses(offset, record, l, 2)) return -1;
  std::vector<int> types;
  record.GetLensTypes(types);
  if (types.size() != 2) return -1;
  for (int type : types) {
    // Written as a negated comparison so that a NaN is refused too. A field of view of 0 would
    // make the divisor p(halfFov) below 0.
    if (!(orxrender::ResolveLensFovDegrees(type) > 0.0)) return -1;
  }
  ToPerLens(l.w, l.cx);
  for (int i = 0; i < 2; ++i) {
    const RadianPolynomial p(types[i]);
    const double halfFov = orxrender::ResolveLensFovDegrees(types[i]) * kPi / 360.0;
    // Scales the slope-1 polynomial so that half the field of view lands exactly on the circle:
    // f0·p(halfFov) = radius.
    const double f0 = l.r[i] / p(halfFov);
    // With a, b and c at 0 the model reduces to radius = F·t, so the search starts from the plain
    // linear lens of focal length f0.
    double x[4] = {0.0, 0.0, 0.0, f0};
    ceres::Problem problem;
    const double w = l.w[i], h = l.h[i];
    const double normRadius = std::max(w, h) * 0.5;
    // Half the angle, in degrees, that the image width spans at focal length f0. For w = 3000 and
    // f0 = 1000 that is 3 rad = 171.9 degrees, halved to 85.9. Sampling thus follows the image
    // width, not the circle's edge.
    const double lastAngle = (w * 180.0 / (f0 * kPi)) * 0.5;
    // A radius near 0 would ask for samples without end: beyond a full turn
    // the offset describes no lens.
    if (!(f0 > 0.0) || !(lastAngle <= 360.0)) return -1;
    for (double u = 0.0; u < lastAngle; u += 0.1) {
      const double t = u * kPi / 180.0;
      // The problem takes ownership of the cost functions, and they of their functors. It only
      // points at x, which must therefore outlive it.
      problem.AddResidualBlock(
          new ceres::AutoDiffCostFunction<OffsetConvert::PTGuiCostFun, 1, 4>(
              new OffsetConvert::PTGuiCostFun(normRadius, t, p(t), f0)),
          nullptr, x);
    }
    if (problem.NumResidualBlocks() == 0 || !SolveQuietly(problem, 0.001)) return -1;
    // The field of view is the width over the fitted F, not the nominal one of the lens type; the
    // shifts are the centre's distance from the middle of the lens image. Rows are appended lens
    // by lens, so a failure at lens 1 leaves the row of lens 0 in the list.
    perLens.push_back({w, h, (w * 180.0) / (x[3] * kPi), x[0], x[1], x[2], l.cx[i] - w * 0.5, l.cy[i] - h * 0.5});
  }
  cv::Mat g = cv::Mat::eye(3, 3, CV_32F);
  RotateAboutY(static_cast<float>(yaw), g);
  RotateAboutX(static_cast<float>(pitch), g);
  RotateAboutZ(static_cast<float>(roll), g);
  cv::Mat half = cv::Mat::eye(3, 3, CV_32F);
  RotateAboutZ(180.0f, half);
  const cv::Mat r0 = LensRotation(l.roll[0], l.pitch[0], l.yaw[0]);
  const cv::Mat r1 = LensRotation(l.roll[1], l.pitch[1], l.yaw[1]);
  orientations.push_back(OrientationOf(g));
  // Carries image 0's orientation over to image 1 through the rotation between the lenses, lens 0
  // taken with its extra half turn. If r1 equals r0·half, the product is g and both images get the
  // same orientation.
  orientations.push_back(OrientationOf(g * (r0 * half) * r1.t()));
  return 0;
}

int WritePTGuiScript(const std::string& offset, double yaw, double pitch, double roll, const std::string& path) {
  std::vector<std::vector<double>> lenses, orientations;
  if (FitPTGuiLens(offset, yaw, pitch, roll, lenses, orientations) != 0) return -1;
  std::ostringstream s;
  // Keeps the full stop as decimal separator and leaves out digit grouping, whatever the global
  // locale is.
  s.imbue(std::locale::classic());
  s << "# script file for ptStitcher created by ptGui" << "\n\n";
  // The lens width was halved for the fit, so doubling it restores the dual image: two 3000 × 3000
  // halves give w6000 h3000.
  s << "p w" << 2 * lenses[0][0] << " h" << lenses[0][1] << " f2 v360 u0 n\"JPEG g0 q100\"" << "\n";
  s << "m g0 i0" << "\n";
  WriteImageLine(s, "i n\"image0.jpg\" w", lenses[0], orientations[0]);
  WriteImageLine(s, "o n\"image0.jpg\" w", lenses[0], orientations[0]);
  WriteImageLine(s, "i n\"image1.jpg\" w", lenses[1], orientations[1]);
  WriteImageLine(s, "o n\"image1.jpg\" w", lenses[1], orientations[1]);

  // Written to a file of this writer's own beside the script and renamed, so
  // a failed write never leaves a cut script and two writers never share one.
  const std::string text = s.str();
  return knife::WriteFileAside(path, text.data(), text.size()) ? 0 : -1;
}

int ConvertOffsetToOmniModel(const std::string& in, std::string& out) {
  LensOffset record;
  // The input is not read again once the version 3 copy below is ruled out, and the output is
  // written last, so both may be the same string.
  if (record.SetOffset(in) != 0) return -1;
  if (record.GetVersion() == 3) {
    CopyText(in, out);
    return 0;
  }
  int n = 0, cameraType = 0;
  record.GetLensCount(n);
  record.GetCameraType(cameraType);
  // A negative count would turn into a huge size_t; it becomes 0 here and is refused below.
  const size_t count = static_cast<size_t>(n > 0 ? n : 0);
  std::vector<int> w, h, types;
  std::vector<float> cx, cy, r, f, roll, pitch, yaw;
  std::vector<std::vector<float>> q;
  std::vector<cv::Vec3f> aux;
  record.GetImageSizes(w, h);
  record.GetLensTypes(types);
  record.GetEulerAngles(roll, pitch, yaw);
  record.GetAuxVectors(aux);
  if (n <= 0 || !record.GetCenterAndRadius(cx, cy, r) || !record.GetFocalLengths(f) || !record.GetDistortions(q) ||
      w.size() != count || h.size() != count || types.size() != count || cx.size() != count ||
      f.size() != count || q.size() != count) {
    return -1;
  }
  for (int type : types) {
    if (!(orxrender::ResolveLensFovDegrees(type) > 0.0)) return -1;
  }
  // The widths matter here only for the starting γ below: a 6000 × 3000 dual image starts at 3000
  // instead of 6000. ToDual undoes the change before the record is written.
  if (n == 2) ToPerLens(w, cx);

  std::vector<float> fx(count), fy(count), xi(count);
  std::vector<std::vector<float>> distortions(count);
  for (size_t i = 0; i < count; ++i) {
    const std::vector<float>& d = q[i];
    // Coefficients missing from a short list count as 0.
    auto at = [&](size_t k) { return k < d.size() ? static_cast<double>(d[k]) : 0.0; };
    const double q0 = at(0), q1 = at(1), q2 = at(2), q3 = at(3), focal = f[i];
    auto radius = [&](double t) { return focal * (q0 * t + q1 * t * t + q2 * t * t * t + q3 * t * t * t * t); };

    // Starting at xi = 1 keeps the denominator cos t + xi above 0 for angles below 180 degrees. At
    // 90 degrees m is 1/(0 + 1) = 1, where xi = 0 would divide by 0.
    double x[5] = {1.0, static_cast<double>(std::max(w[i], h[i])), 0.0, 0.0, 0.0};
    ceres::Problem first;
    std::vector<std::pair<double, double>> samples;
    const double half = orxrender::ResolveLensFovDegrees(types[i]) * 0.5;
    for (double u = 0.0; u <= half; u += 0.1) {
      const double t = u * kPi / 180.0;
      samples.emplace_back(t, radius(t));
      first.AddResidualBlock(new ceres::AutoDiffCostFunction<OffsetConvert::EquiToOmniCostFun1, 1, 5>(
                                 new OffsetConvert::EquiToOmniCostFun1(t, samples.back().second)),
                             nullptr, x);
    }
    // The residuals are radii divided by γ, so this limit does not grow with the image size in
    // pixels.
    if (!SolveQuietly(first, 1e-5)) return -1;

    // xi and γ carry over, but the factors restart at 0: those of the first stage belong to m², m³
    // and m⁴, not to the odd powers m³, m⁵ and m⁷.
    double xiValue = x[0], gamma = x[1], k[3] = {0.0, 0.0, 0.0};
    ceres::Problem second;
    for (const auto& [t, rt] : samples) {
      second.AddResidualBlock(new ceres::AutoDiffCostFunction<OffsetConvert::EquiToOmniCostFun2, 1, 1, 1, 3>(
                                  new OffsetConvert::EquiToOmniCostFun2(t, rt)),
                              nullptr, &xiValue, &gamma, k);
    }
    // Ceres accepts this only for a block it already knows, so it must follow the loop that adds
    // the residuals. From here only γ and k move.
    second.SetParameterBlockConstant(&xiValue);
    // The result is not tested: γ and k are taken as the solver leaves them, and only the first
    // stage can refuse a lens.
    SolveQuietly(second, HUGE_VAL);
    fx[i] = fy[i] = static_cast<float>(gamma);
    xi[i] = static_cast<float>(x[0]);
    distortions[i] = {static_cast<float>(k[0]), static_cast<float>(k[1]), static_cast<float>(k[2]), 0.0f, 0.0f};
  }
  // The record is written only when its lists fit the lens count, so an absent list is filled with
  // one zero vector per lens.
  if (aux.empty()) aux.assign(count, cv::Vec3f(0.0f, 0.0f, 0.0f));
  if (n == 2) ToDual(w, cx);

  LensOffset omni;
  omni.SetVersion(3);
  omni.SetLensCount(n);
  omni.SetIntrinsics(cx, cy, fx, fy, xi);
  omni.SetEulerAngles(roll, pitch, yaw);
  omni.SetAuxVectors(aux);
  omni.SetLensTypes(types);
  omni.SetCameraType(cameraType);
  omni.SetDistortions(distortions);
  omni.SetImageSizes(w, h);
  // GetOffset returns 1 for success, the reverse of this function's convention, and leaves the
  // output alone when it refuses.
  return omni.GetOffset(out) ? 0 : -1;
}

}  // namespace cor
