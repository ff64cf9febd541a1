// Butterworth low-pass and high-pass design (bilinear transform, pre-warped
// cut-off) and zero-phase forward-backward filtering.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace cor {

// Appends the feedback (a) and feed-forward (b) coefficients of an order-n
// filter to a and b. `type` is "LowPass" or "HighPass". Returns 0, or -1 for
// another type, an order below 1 or missing working storage.
int DesignButterworth(int n, double sampleRate, double cutoff, std::vector<double>& a,
                      std::vector<double>& b, const std::string& type);

// Forward then backward filtering with odd padding of 3 (max(len a, len b) - 1)
// values at each end and steady-state starts. Returns 0; -1 when x is not longer
// than the padding or the coefficients have fewer than two entries; -2 or -3
// when the forward or backward pass refuses the coefficients. y is untouched on failure.
int FiltFilt(std::vector<double> b, std::vector<double> a, const std::vector<double>& x,
             std::vector<double>& y);

// Transposed direct form II from state zi (final state written back). b and a
// are normalised by a[0] and padded in place. Returns 0, -1 (a empty), -2 (a all
// zero) or -3 (a[0] zero).
int ApplyFilter(std::vector<double>& b, std::vector<double>& a, const std::vector<double>& x,
                std::vector<double>& y, std::vector<double>& zi);

// Parts of the design; f is the cut-off as a fraction of the Nyquist frequency.
// An empty result means no working storage.
std::vector<double> ButterworthDenominator(int n, double f);
std::vector<std::complex<double>> BinomialProduct(int n, const std::vector<std::complex<double>>& p);
std::vector<int> ButterworthNumerator(int n, bool lowPass);
double ButterworthScale(int n, double f, bool lowPass);

}  // namespace cor
