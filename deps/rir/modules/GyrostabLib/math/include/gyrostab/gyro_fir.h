// Windowed-sinc low-pass FIR design, block FIR filters and the online gyro FIR.
#pragma once

#include <list>
#include <vector>

#include <Eigen/Core>

#include "gyrostab/gyro_sample.h"

namespace cor {

// Hann-windowed sinc of N taps centred at N / 2, taps summing to 1.
std::vector<double>& DesignLowPassFIR(std::vector<double>& out, double fc, double fs, int n);
// Kaiser-windowed sinc of N taps centred at (N - 1) / 2, taps summing to 1.
std::vector<double>& DesignKaiserLowPassFIR(std::vector<double>& out, double fc, double fs, int n,
                                            double beta);
// Kaiser window (a single tap is 1).
std::vector<double>& KaiserWindow(std::vector<double>& out, int n, double beta);
// Periodic Hann window.
std::vector<double>& HannWindow(std::vector<double>& out, int n);

// Runs the 2h + 1 tap low-pass over whole records (all ten doubles alike); the
// result holds M - (2h + 1) records, starting with the window at the first input.
void FilterSamplesFIR(std::vector<GyroSample>& samples, double fc, double fs, unsigned int h);
// Runs the 2h + 1 tap low-pass over the columns of a 3 x N matrix, zero beyond both ends.
void FilterVectorsFIR(Eigen::Matrix3Xd& m, double fc, double fs, int h);

// Online FIR over the last `capacity` records.
class GyroFilterFIR {
 public:
  GyroFilterFIR() = default;
  GyroFilterFIR(std::vector<double> coefficients, unsigned int capacity);

  // New taps and capacity; empties the window.
  void SetCoefficients(std::vector<double> coefficients, unsigned int capacity);

  // Appends x (dropping the oldest record when full) and returns the weighted
  // sum of the window, stamped with the time of its middle record.
  GyroSample Filter(const GyroSample& x);

  const std::vector<double>& coefficients() const { return coefficients_; }
  unsigned int capacity() const { return capacity_; }
  std::size_t size() const { return window_.size(); }

 private:
  std::vector<double> coefficients_;
  std::list<GyroSample> window_;
  unsigned int capacity_ = 0;
};

}  // namespace cor
