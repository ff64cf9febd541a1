/*
 * Refines a lens record by repeatedly rendering the seam band from both lenses and moving nine
 * parameters until the bands agree. DirectStitcher::run hands each image pair to one solver, whose
 * optimize() evens out brightness, then loops over computeJacobian, a 9 × 9 linear solve and
 * writeParameters, keeping the record with the lowest error. The record has to be set before the
 * images are optimized, because setting it also builds the radius table that all renders read.
 * Parameter order is shared state: an index means the same in the arrays, the job list and the
 * Jacobian columns.
 */
#include "DirectStitcher/DirectStitcher.h"

#include <array>
#include <cmath>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "DirectStitcher/FisheyeProjector.h"

namespace cor {

namespace {
constexpr int kParams = 9;
// Marks residual elements outside the compared window. It must stay above 300, so that the
// weighting in computeJacobian zeroes it, and above 255, so that meanAbsResidual skips it.
constexpr float kFiller = 1000000.0f;

// One band render: the lens, the parameter to shift and by how much. The two unshifted jobs have
// to come first, since computeJacobian takes bands 0 and 1 as its bases and differences from index
// 2 on.
struct Job {
  int lens;
  int param;  // -1: none
  float delta;
};

// The eleven band renders of one pass: two bases, then one per parameter.
constexpr std::array<Job, 11> kJobs{{{0, -1, 0.0f},
                                     {1, -1, 0.0f},
                                     {0, 0, 1.0f},
                                     {0, 1, 1.0f},
                                     {0, 2, 1.0f},
                                     {1, 3, 1.0f},
                                     {1, 4, 1.0f},
                                     {1, 5, 1.0f},
                                     {1, 6, 0.01f},
                                     {1, 7, 0.01f},
                                     {1, 8, 0.01f}}};
}  // namespace

DirectStitcherImpl::DirectStitcherImpl() = default;
DirectStitcherImpl::~DirectStitcherImpl() = default;

void DirectStitcherImpl::setOffset(const LensOffset& record) {
  offset = record;
  int type = 0;
  offset.GetLensType(type, 0);
  radiusTable = buildLensRadiusTable(type, angleStep);
}

void DirectStitcherImpl::setImages(const std::vector<cv::Mat>& pair) { images = pair; }

LensOffset DirectStitcherImpl::getOffset() const { return offset; }

// Leaves p untouched and returns false when a getter fails or the record has fewer than two
// lenses.
bool DirectStitcherImpl::readParameters(const LensOffset& record, float p[9]) {
  std::vector<float> cx, cy, r, roll, pitch, yaw;
  if (record.GetCenterAndRadius(cx, cy, r) != 1 || record.GetEulerAngles(roll, pitch, yaw) != 1)
    return false;
  if (cx.size() < 2 || cy.size() < 2 || r.size() < 2 || roll.size() < 2 || pitch.size() < 2 ||
      yaw.size() < 2)
    return false;
  const float v[9] = {cx[0], cy[0], r[0], cx[1], cy[1], r[1], roll[1], pitch[1], yaw[1]};
  std::copy(v, v + 9, p);
  return true;
}

// Reads the record's values first and replaces only the nine, so lens 0's angles are written back
// as they were. A record with fewer than two lenses is left unchanged.
void DirectStitcherImpl::writeParameters(LensOffset& record, const float p[9]) {
  std::vector<float> cx, cy, r, roll, pitch, yaw;
  record.GetCenterAndRadius(cx, cy, r);
  record.GetEulerAngles(roll, pitch, yaw);
  if (cx.size() < 2 || cy.size() < 2 || r.size() < 2 || roll.size() < 2 || pitch.size() < 2 ||
      yaw.size() < 2)
    return;
  cx[0] = p[0];
  cy[0] = p[1];
  r[0] = p[2];
  cx[1] = p[3];
  cy[1] = p[4];
  r[1] = p[5];
  roll[1] = p[6];
  pitch[1] = p[7];
  yaw[1] = p[8];
  record.SetCenterAndRadius(cx, cy, r);
  record.SetEulerAngles(roll, pitch, yaw);
}

// Elements are counted row by row with channels interleaved, so the window is a block of middle
// rows. A 36 × 1200 band with 3 channels has n = 129,600 and q = 32,400, which selects rows 9 to
// 26 less the very last element. Bands of unequal size give filler throughout.
void DirectStitcherImpl::seamResidual(const cv::Mat& a, const cv::Mat& b, cv::Mat& residual) {
  const int n = a.rows * a.cols * a.channels();
  residual = cv::Mat(n, 1, CV_32F, cv::Scalar(kFiller));
  if (n == 0 || b.total() * b.channels() != static_cast<size_t>(n) || !a.isContinuous() ||
      !b.isContinuous())
    return;
  const float* A = a.ptr<float>();
  const float* B = b.ptr<float>();
  float* out = residual.ptr<float>();
  const int q = n / 4;
  for (int e = q; e < n - q - 1; ++e) out[e] = A[e] - B[e];
}

float DirectStitcherImpl::meanAbsResidual(const cv::Mat& residual) {
  double sum = 0.0;
  int count = 0;
  const float* r = residual.ptr<float>();
  for (size_t e = 0; e < residual.total(); ++e) {
    const float v = std::fabs(r[e]);
    if (v <= 255.0f) {
      sum += v;
      ++count;
    }
  }
  // The extra 1 avoids dividing by zero when nothing counts, and pulls the mean down slightly:
  // three residuals of 4 give 12 / 4 = 3.
  return static_cast<float>(sum / (count + 1));
}

// Needs 8-bit pixels and applies one table to all channels. Writing in place changes every Mat
// that shares these pixels.
void DirectStitcherImpl::applyLut(cv::Mat& image, const uint8_t* table) {
  const cv::Mat lut(1, 256, CV_8U, const_cast<uint8_t*>(table));
  cv::LUT(image, lut, image);
}

void DirectStitcherImpl::computeJacobian(const LensOffset& current, cv::Mat& jacobian,
                                         cv::Mat& residual) {
  if (images.size() < 2) {
    jacobian.release();
    residual.release();
    return;
  }
  std::array<cv::Mat, kJobs.size()> bands;
  const int channels = images.empty() ? 1 : images[0].channels();
  float base[kParams] = {};
  readParameters(current, base);
  {
    std::vector<std::thread> threads;
    threads.reserve(kJobs.size());
    for (size_t j = 0; j < kJobs.size(); ++j) {
      // Each thread writes only its own entry of the presized array and works on its own record
      // copy, so no lock is needed. j is captured by value because the loop goes on changing it.
      threads.emplace_back([&, j] {
        const Job& job = kJobs[j];
        LensOffset record = current;
        if (job.param >= 0) {
          float p[kParams];
          std::copy(base, base + kParams, p);
          p[job.param] += job.delta;
          writeParameters(record, p);
        }
        SeamUnwrapper unwrapper;
        unwrapper.setOffset(record);
        cv::Mat band;
        unwrapper.unwrapLens(images[job.lens], band, job.lens, radiusTable, angleStep, 1200, 84.5f);
        // Converted before blurring so that the averages keep their fractions; rounded to whole
        // grey levels, the effect of a 0.01 shift could vanish.
        band.convertTo(bands[j], CV_MAKETYPE(CV_32F, channels));
        cv::GaussianBlur(bands[j], bands[j], cv::Size(15, 15), 7.0, 7.0, cv::BORDER_REFLECT_101);
      });
    }
    for (std::thread& t : threads) t.join();
  }
  cv::Mat r;
  seamResidual(bands[0], bands[1], r);
  const int n = r.rows;
  jacobian = cv::Mat::zeros(n, kParams, CV_32F);
  for (size_t j = 2; j < kJobs.size(); ++j) {
    const Job& job = kJobs[j];
    cv::Mat rc;
    // A shift of one lens leaves the other's band as it was, so the unshifted band is reused. The
    // order stays lens 0 minus lens 1, which keeps the signs equal to those of r.
    if (job.lens == 0) {
      seamResidual(bands[j], bands[1], rc);
    } else {
      seamResidual(bands[0], bands[j], rc);
    }
    const float* a = rc.ptr<float>();
    const float* b = r.ptr<float>();
    // Outside the window both values are filler and their difference is 0, so those rows add
    // nothing to the solve.
    for (int e = 0; e < n; ++e) jacobian.at<float>(e, job.param) = (a[e] - b[e]) / job.delta;
  }
  const float m = meanAbsResidual(r);
  // Limits outliers: with a mean of 10, tau is 5, and a residual of 20 gets weight 0.25, which
  // brings it to 5 and scales its Jacobian row alike. A mean above 60 leaves tau at 30. Zero
  // residuals are skipped even when tau is 0, so nothing divides by zero.
  const float tau = std::min(30.0f, 0.5f * m);
  float* rv = r.ptr<float>();
  for (int e = 0; e < n; ++e) {
    const float v = std::fabs(rv[e]);
    if (v <= tau) continue;
    const float w = v > 300.0f ? 0.0f : tau / v;
    rv[e] *= w;
    float* row = jacobian.ptr<float>(e);
    for (int c = 0; c < kParams; ++c) row[c] *= w;
  }
  residual = r;
}

void DirectStitcherImpl::matchHistograms(cv::Mat& image0, cv::Mat& image1,
                                         const std::vector<float>& table, float step) {
  SeamUnwrapper unwrapper;
  unwrapper.setOffset(offset);
  cv::Mat band0, band1;
  unwrapper.unwrapLens(image0, band0, 0, table, step, 2000, 83.0f);
  unwrapper.unwrapLens(image1, band1, 1, table, step, 2000, 83.0f);
  if (band0.empty() || band0.size() != band1.size() || band0.type() != band1.type()) return;
  const int cn = band0.channels();
  double h0[256] = {}, h1[256] = {};
  double valid = 0.0;
  for (int i = 0; i < band0.rows; ++i) {
    const uint8_t* a = band0.ptr<uint8_t>(i);
    const uint8_t* b = band1.ptr<uint8_t>(i);
    for (int j = 0; j < band0.cols; ++j) {
      bool ok = true;
      int sa = 0, sb = 0;
      for (int c = 0; c < cn; ++c) {
        const uint8_t va = a[j * cn + c], vb = b[j * cn + c];
        // A zero in any channel of either band drops the pixel from both histograms. Their totals
        // therefore stay equal, and the cumulative counts and brightness sums can be compared
        // without normalising.
        if (va == 0 || vb == 0) {
          ok = false;
          break;
        }
        sa += va;
        sb += vb;
      }
      if (!ok) continue;
      h0[sa / cn] += 1.0;
      h1[sb / cn] += 1.0;
      valid += 1.0;
    }
  }
  // Nothing to compare: a table built from empty histograms would blacken an
  // image.
  if (valid == 0.0) return;
  double bright0 = 0.0, bright1 = 0.0, c0[256], c1[256];
  double run0 = 0.0, run1 = 0.0;
  for (int i = 0; i < 256; ++i) {
    bright0 += i * h0[i];
    bright1 += i * h1[i];
    run0 += h0[i];
    run1 += h1[i];
    c0[i] = run0;
    c1[i] = run1;
  }
  // Maps level i to the first level whose cumulative count equals from[i], or else to the last one
  // below it: a count of 50 against 20, 45, 60 gives level 1. Levels darker than any counted pixel
  // map to 0.
  auto buildTable = [](const double* from, const double* to, uint8_t* lut) {
    for (int i = 0; i < 256; ++i) {
      int value = i;
      for (int j = 0; j < 256; ++j) {
        if (from[i] >= to[j]) value = j;
        if (to[j] >= from[i]) break;
      }
      lut[i] = static_cast<uint8_t>(value);
    }
  };
  uint8_t lut[256];
  if (bright0 > bright1) {
    buildTable(c0, c1, lut);
    applyLut(image0, lut);
  } else {
    buildTable(c1, c0, lut);
    applyLut(image1, lut);
  }
}

// Brightness matching rewrites pixels shared with the caller's images, and it has already happened
// if the record then proves unreadable.
void DirectStitcherImpl::optimize() {
  if (images.size() < 2) return;
  matchHistograms(images[0], images[1], radiusTable, angleStep);
  LensOffset best = offset;
  LensOffset current = offset;
  float p[kParams];
  if (!readParameters(current, p)) return;
  float bestError = 3.4028235e38f;
  float previousError = 1e16f;
  for (int pass = 0; pass < 10; ++pass) {
    cv::Mat J, r;
    computeJacobian(current, J, r);
    const int n = r.rows;
    if (n == 0) break;
    // The small diagonal term keeps the matrix invertible when a parameter has no effect on the
    // band and its column is all zero.
    cv::Mat JtJ = J.t() * J + 1e-4f * cv::Mat::eye(kParams, kParams, CV_32F);
    cv::Mat inv;
    cv::invert(JtJ, inv, cv::DECOMP_LU);
    cv::Mat delta = inv * (J.t() * r);
    const float error = static_cast<float>(r.dot(r) / n);
    // The error belongs to the record before this pass's step, so best is always a measured record
    // and the step of the tenth pass is never used. A worse error does not end the loop, which
    // goes on from current, not from best.
    if (error < bestError) {
      best = current;
      if (error < 1e-16f) break;
      bestError = error;
    } else if (std::fabs(previousError - error) < 1e-16f) {
      break;
    }
    const float* d = delta.ptr<float>();
    // Subtracted because delta solves for +r, while the step has to cancel the residual.
    for (int c = 0; c < kParams; ++c) p[c] -= d[c];
    writeParameters(current, p);
    previousError = error;
  }
  offset = best;
}

DirectStitcher::DirectStitcher() = default;
DirectStitcher::~DirectStitcher() = default;

void DirectStitcher::setOffset(const LensOffset& record) { offset = record; }

// The radius table is built once for all pairs; that holds because the lens type is not among the
// refined parameters. A pair with fewer than two images passes the record on unchanged.
void DirectStitcher::run(const std::vector<std::vector<cv::Mat>>& pairs) {
  DirectStitcherImpl solver;
  solver.setOffset(offset);
  for (const std::vector<cv::Mat>& pair : pairs) {
    solver.setImages(pair);
    solver.optimize();
    offset = solver.getOffset();
  }
}

void DirectStitcher::getOffset(LensOffset& record) const { record = offset; }

}  // namespace cor
