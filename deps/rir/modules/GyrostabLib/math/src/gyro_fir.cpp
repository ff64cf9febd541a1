/*
 * Low-pass filters gyro samples and columns of 3D vectors with windowed-sinc taps, in batches or
 * one sample at a time. The design functions build a Hann or Kaiser window and pass it to
 * WindowedSinc, which scales the taps to a sum of one so that a constant signal keeps its level.
 * The batch filters design their own taps, while GyroFilterFIR takes its coefficients from the
 * caller and keeps the latest samples in a window between calls.
 */
#include "gyrostab/gyro_fir.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace cor {
namespace {

constexpr double kPi = 3.141592653589793;

// Windowed sinc centred at c, normalised to unit sum.
void WindowedSinc(std::vector<double>& h, const std::vector<double>& w, double fc, double fs,
                  double c) {
  const double omega = 2.0 * kPi * fc / fs;
  h.resize(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double x = static_cast<double>(i) - c;
    // At x = 0 the quotient would be 0 / 0, so its limit omega / pi is used. With fc = 50 and fs =
    // 200 that is 0.5 times the window value.
    h[i] = x == 0.0 ? omega * w[i] / kPi : std::sin(x * omega) * w[i] / (x * kPi);
  }
  const double sum = std::accumulate(h.begin(), h.end(), 0.0);
  for (double& v : h) v /= sum;
}

// Sums the squares of (x/2)^k / k! for k = 0 to 20, building each term from the previous one so
// that no factorial is formed.
double BesselI0(double x) {
  double sum = 0.0;
  double term = 1.0;  // (x/2)^k / k!
  for (int k = 0; k <= 20; ++k) {
    if (k > 0) term *= (x / 2.0) / k;
    sum += term * term;
  }
  return sum;
}

// Timestamps are weighted like the readings, so unit-sum taps give a weighted mean time.
void Accumulate(GyroSample& out, const GyroSample& s, double w) {
  out.accel += w * s.accel;
  out.gyro += w * s.gyro;
  out.aux += w * s.aux;
  out.timestamp += w * s.timestamp;
}

}  // namespace

std::vector<double>& HannWindow(std::vector<double>& out, int n) {
  out.resize(std::max(n, 0));
  // Dividing by n rather than n - 1 gives the periodic form, with its peak at n / 2: n = 4 yields
  // 0, 0.5, 1, 0.5.
  for (int i = 0; i < n; ++i) out[i] = (1.0 - std::cos(2.0 * kPi * i / n)) * 0.5;
  return out;
}

std::vector<double>& KaiserWindow(std::vector<double>& out, int n, double beta) {
  out.resize(std::max(n, 0));
  // A single tap would divide by n - 1 = 0 below.
  if (n == 1) {
    out[0] = 1.0;
    return out;
  }
  const double i0 = BesselI0(beta);
  for (int i = 0; i < n; ++i) {
    const double b = 2.0 * i / (n - 1) - 1.0;
    // The clamp keeps rounding at the window's ends from putting a negative number under the root.
    out[i] = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - b * b))) / i0;
  }
  return out;
}

std::vector<double>& DesignLowPassFIR(std::vector<double>& out, double fc, double fs, int n) {
  std::vector<double> w;
  HannWindow(w, n);
  // The sinc centre n * 0.5 matches the peak of the periodic Hann window; the symmetric Kaiser
  // window needs (n - 1) * 0.5 instead.
  WindowedSinc(out, w, fc, fs, n * 0.5);
  return out;
}

std::vector<double>& DesignKaiserLowPassFIR(std::vector<double>& out, double fc, double fs, int n,
                                            double beta) {
  std::vector<double> w;
  KaiserWindow(w, n, beta);
  WindowedSinc(out, w, fc, fs, (n - 1) * 0.5);
  return out;
}

// Output i combines samples i to i + 2h, without padding. 100 samples with h = 2 leave 95, and a
// list no longer than the taps becomes empty.
void FilterSamplesFIR(std::vector<GyroSample>& samples, double fc, double fs, unsigned int h) {
  const std::size_t len = 2 * static_cast<std::size_t>(h) + 1;
  std::vector<double> taps;
  DesignLowPassFIR(taps, fc, fs, static_cast<int>(len));
  std::vector<GyroSample> out;
  if (samples.size() > len) {
    out.resize(samples.size() - len);
    for (std::size_t i = 0; i < out.size(); ++i)
      for (std::size_t k = 0; k < len; ++k) Accumulate(out[i], samples[i + k], taps[k]);
  }
  samples.swap(out);
}

void FilterVectorsFIR(Eigen::Matrix3Xd& m, double fc, double fs, int h) {
  if (h < 0) return;
  const int len = 2 * h + 1;
  std::vector<double> taps;
  DesignLowPassFIR(taps, fc, fs, len);
  const Eigen::Index n = m.cols();
  // Zero columns on both sides keep the column count, at the cost of pulling the first and last h
  // results towards zero. Reading from this copy also lets m be overwritten in the loop.
  Eigen::Matrix3Xd p = Eigen::Matrix3Xd::Zero(3, n + 2 * h);
  p.middleCols(h, n) = m;
  for (Eigen::Index i = 0; i < n; ++i) {
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (int k = 0; k < len; ++k) sum += taps[k] * p.col(i + k);
    m.col(i) = sum;
  }
}

GyroFilterFIR::GyroFilterFIR(std::vector<double> coefficients, unsigned int capacity) {
  SetCoefficients(std::move(coefficients), capacity);
}

void GyroFilterFIR::SetCoefficients(std::vector<double> coefficients, unsigned int capacity) {
  coefficients_ = std::move(coefficients);
  capacity_ = capacity;
  // Samples gathered for the old taps must not be mixed with the new ones.
  window_.clear();
}

// Adds x to the window and returns the weighted sum. The newest sample lines up with tap capacity_
// - 1: with capacity 5 and two samples held, taps 3 and 4 apply. That partial sum is not rescaled,
// so early outputs have a different gain.
GyroSample GyroFilterFIR::Filter(const GyroSample& x) {
  while (!window_.empty() && window_.size() >= capacity_) window_.pop_front();
  window_.push_back(x);
  const std::size_t s = window_.size();
  GyroSample out;
  out.accel.setZero();
  out.gyro.setZero();
  out.aux.setZero();
  out.timestamp = 0.0;
  // While the window fills, only the last s taps are used.
  std::size_t k = capacity_ >= s ? capacity_ - s : 0;
  for (auto it = window_.begin(); it != window_.end() && k < coefficients_.size(); ++it, ++k)
    Accumulate(out, *it, coefficients_[k]);
  auto middle = window_.begin();
  std::advance(middle, s / 2);
  // Replaces the weighted time by that of the middle sample, index 2 of 5, since a partly filled
  // window would scale the weighted time too.
  out.timestamp = middle->timestamp;
  return out;
}

}  // namespace cor
