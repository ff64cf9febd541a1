// Lens fits of an offset: the panorama tool's fisheye model and script file,
// and the omnidirectional (unified sphere) model. Least squares on Ceres.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace cor {

// Fits the panorama tool's radial model R·(aρ⁴ + bρ³ + cρ² + (1 − a − b − c)ρ),
// ρ = F·t/R, to each lens's own radius and turns the lens rotations into image
// orientations, image 0 at (yaw, pitch, roll). Appends per lens W, H, field of
// view, a, b, c, shift d, shift e, and per image yaw, pitch, roll. Returns 0,
// or -1 for anything but a two-lens offset with circles, a lens type without a
// field of view, or a fit that does not converge below a cost of 0.001.
int FitPTGuiLens(const std::string& offset, double yaw, double pitch, double roll,
                 std::vector<std::vector<double>>& perLens, std::vector<std::vector<double>>& orientations);
// Runs the fit and writes the panorama tool's script to `path` (written aside
// and renamed into place). Returns 0, or -1 when the fit fails or the file
// cannot be written; on -1 an existing file at `path` is left alone.
int WritePTGuiScript(const std::string& offset, double yaw, double pitch, double roll, const std::string& path);

// Version 0 or 2 offset to a version 3 offset: per lens, xi, a focal length γ
// and k1..k3 of γ·(m + k1m³ + k2m⁵ + k3m⁷), m = sin t/(cos t + xi), fitted to
// the lens's own radius over half its field of view. Version 3 input is copied
// and gives 0. Returns -1 (output untouched) for a rejected text, a lens type
// without a field of view or a first-stage fit that does not converge below a
// cost of 1e-5.
int ConvertOffsetToOmniModel(const std::string& in, std::string& out);

namespace OffsetConvert {

// Residual of the panorama tool's model against the lens radius f0·P(t) at one
// sample angle t; parameters (a, b, c, F).
struct PTGuiCostFun {
  PTGuiCostFun(double R, double t, double p, double f0) : R(R), t(t), p(p), f0(f0) {}
  template <typename T>
  bool operator()(const T* const x, T* residual) const {
    const T rho = x[3] * T(t) / T(R);
    const T rho2 = rho * rho;
    residual[0] = T(R) * (x[0] * rho2 * rho2 + x[1] * rho2 * rho + x[2] * rho2 +
                          (T(1.0) - x[0] - x[1] - x[2]) * rho) - T(f0 * p);
    return true;
  }
  double R, t, p, f0;
};

// First stage of the omnidirectional fit: m + k1m² + k2m³ + k3m⁴ − r/γ with
// the parameters (xi, γ, k1, k2, k3) in one block.
struct EquiToOmniCostFun1 {
  EquiToOmniCostFun1(double t, double r) : t(t), r(r) {}
  template <typename T>
  bool operator()(const T* const x, T* residual) const {
    const T m = T(std::sin(t)) / (T(std::cos(t)) + x[0]);
    residual[0] = m + x[2] * m * m + x[3] * m * m * m + x[4] * m * m * m * m - T(r) / x[1];
    return true;
  }
  double t, r;
};

// Second stage: m + k1m³ + k2m⁵ + k3m⁷ − r/γ with the blocks xi, γ, (k1, k2, k3).
struct EquiToOmniCostFun2 {
  EquiToOmniCostFun2(double t, double r) : t(t), r(r) {}
  template <typename T>
  bool operator()(const T* const xi, const T* const gamma, const T* const k, T* residual) const {
    const T m = T(std::sin(t)) / (T(std::cos(t)) + xi[0]);
    const T m2 = m * m;
    const T m3 = m2 * m;
    residual[0] = m + k[0] * m3 + k[1] * m3 * m2 + k[2] * m3 * m2 * m2 - T(r) / gamma[0];
    return true;
  }
  double t, r;
};

}  // namespace OffsetConvert
}  // namespace cor
