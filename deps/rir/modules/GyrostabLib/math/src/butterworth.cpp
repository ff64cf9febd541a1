/*
 * Designs Butterworth low-pass and high-pass filters as coefficient vectors and runs them over a
 * signal. DesignButterworth expresses the cutoff as a fraction f of half the sample rate, then
 * combines a denominator built from the poles, a binomial numerator and a gain. ApplyFilter makes
 * one causal pass from a given start state, and FiltFilt runs it forward and backward over an
 * extended signal so that the phase shifts cancel. The design helpers report a failed allocation
 * as an empty vector with errno set to ENOMEM, which DesignButterworth then prints.
 */
#include "gyrostab/butterworth.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <Eigen/Dense>

namespace cor {
namespace {

constexpr double kPi = 3.141592653589793;

void PrintStorageFailure(const char* what) {
  // Saved first, because the library calls below may change errno.
  const int err = errno;
  std::fprintf(stderr, "%s: %s\n", what, std::strerror(err));
}

}  // namespace

// Expands the product of the factors (z + p[k]) in place and returns the coefficients without the
// leading 1. For p = {2, 3}, e goes from {2, 0} to {5, 6}, which stands for z^2 + 5z + 6. p must
// hold at least n values.
std::vector<std::complex<double>> BinomialProduct(int n,
                                                  const std::vector<std::complex<double>>& p) {
  std::vector<std::complex<double>> e;
  try {
    e.assign(static_cast<std::size_t>(std::max(n, 0)), {0.0, 0.0});
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return {};
  }
  for (int k = 0; k < n; ++k) {
    const double pr = p[k].real(), pi = p[k].imag();
    // Runs downwards so that e[j - 1] still belongs to the previous factor; going upwards would
    // multiply p[k] in more than once.
    for (int j = k; j >= 1; --j) {
      const double er = e[j - 1].real(), ei = e[j - 1].imag();
      e[j] = {e[j].real() + (pr * er - pi * ei), e[j].imag() + (pr * ei + pi * er)};
    }
    e[0] += p[k];
  }
  return e;
}

std::vector<double> ButterworthDenominator(int n, double f) {
  if (n < 1) return {};
  const double theta = f * kPi;
  const double st = std::sin(theta);
  const double ct = std::cos(theta);
  std::vector<std::complex<double>> p;
  try {
    p.resize(n);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return {};
  }
  for (int k = 0; k < n; ++k) {
    const double phi = ((2.0 * k + 1.0) * kPi) / (2.0 * n);
    const double d = std::sin(phi) * st + 1.0;
    // This is the pole with its sign flipped, since BinomialProduct multiplies factors of the form
    // z + p.
    p[k] = {-(ct / d), -((std::cos(phi) * st) / d)};
  }
  const std::vector<std::complex<double>> e = BinomialProduct(n, p);
  if (e.empty()) return {};
  std::vector<double> out;
  try {
    out.reserve(n + 1);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return {};
  }
  out.push_back(1.0);
  // The poles come in conjugate pairs, so the imaginary parts of the product are only rounding
  // noise and can be dropped.
  for (const auto& c : e) out.push_back(c.real());
  return out;
}

// Gives row n of Pascal's triangle, with the odd entries negated for a high pass: n = 4 gives 1,
// 4, 6, 4, 1 or 1, -4, 6, -4, 1.
std::vector<int> ButterworthNumerator(int n, bool lowPass) {
  if (n < 1) return {};
  std::vector<int> c;
  try {
    c.assign(n + 1, 0);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return {};
  }
  c[0] = 1;
  c[1] = n;
  for (int i = 2; i <= n / 2; ++i) {
    // Multiplying before dividing keeps the integer division exact: for n = 4, i = 2 this is 3 * 4
    // / 2 = 6.
    c[i] = ((n - i + 1) * c[i - 1]) / i;
    c[n - i] = c[i];
  }
  c[n - 1] = n;
  c[n] = 1;
  if (!lowPass)
    for (int i = 1; i <= n; i += 2) c[i] = -c[i];
  return c;
}

// Returns the gain that gives a low pass unit response at zero frequency and a high pass unit
// response at half the sample rate. The loop takes one factor per conjugate pole pair, and an odd
// order adds one for its real pole. For n = 1 and f = 0.5, h is 0.7071 and g is 1.4142, so the
// scale is 0.5.
double ButterworthScale(int n, double f, bool lowPass) {
  const double w = f * kPi;
  const double s = std::sin(w);
  const double phi0 = kPi / (2.0 * n);
  double g = 1.0;
  for (int k = 0; k < n / 2; ++k) g *= std::sin((2.0 * k + 1.0) * phi0) * s + 1.0;
  double h;
  if (lowPass) {
    h = std::sin(w * 0.5);
    if (n % 2 == 1) g *= std::cos(w * 0.5) + h;
  } else {
    h = std::cos(w * 0.5);
    if (n % 2 == 1) g *= std::sin(w * 0.5) + h;
  }
  return n == 2 ? h * h / g : std::pow(h, n) / g;
}

// Appends to a and b instead of replacing their contents, so callers normally pass empty vectors.
// Each -1 return comes before either vector is touched.
int DesignButterworth(int n, double sampleRate, double cutoff, std::vector<double>& a,
                      std::vector<double>& b, const std::string& type) {
  const double f = (cutoff + cutoff) / sampleRate;
  bool lowPass;
  if (type == "LowPass") {
    lowPass = true;
  } else if (type == "HighPass") {
    lowPass = false;
  } else {
    return -1;
  }
  if (n < 1) return -1;
  const std::vector<double> d = ButterworthDenominator(n, f);
  if (d.empty()) {
    PrintStorageFailure("Unable to calculate d coefficients");
    return -1;
  }
  const std::vector<int> c = ButterworthNumerator(n, lowPass);
  if (c.empty()) {
    PrintStorageFailure("Unable to calculate c coefficients");
    return -1;
  }
  const double scale = ButterworthScale(n, f, lowPass);
  for (int v : c) b.push_back(static_cast<double>(v) * scale);
  a.insert(a.end(), d.begin(), d.end());
  return 0;
}

// Divides a and b by a[0] and pads them to equal length in the caller's vectors. x and y must be
// different vectors, because older inputs are still read after y[i] is written. Returns -1 for an
// empty a, -2 if a is all zero and -3 if only its first value is zero.
int ApplyFilter(std::vector<double>& b, std::vector<double>& a, const std::vector<double>& x,
                std::vector<double>& y, std::vector<double>& zi) {
  if (a.empty()) return -1;
  if (std::all_of(a.begin(), a.end(), [](double v) { return v == 0.0; })) return -2;
  if (a[0] == 0.0) return -3;
  if (a[0] != 1.0) {
    const double a0 = a[0];
    for (double& v : a) v /= a0;
    for (double& v : b) v /= a0;
  }
  const std::size_t m = std::max(a.size(), b.size());
  a.resize(m, 0.0);
  b.resize(m, 0.0);
  zi.resize(m, 0.0);
  y.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Runs from the highest k down so that zi[k] is already updated for this sample when zi[k - 1]
    // adds it. While i < k the slot keeps its start value, which is how the initial state enters
    // the first outputs.
    for (std::size_t k = m - 1; k >= 1; --k) {
      if (i >= k) zi[k - 1] = b[k] * x[i - k] - a[k] * y[i - k] + zi[k];
    }
    y[i] = b[0] * x[i] + zi[0];
  }
  zi.resize(m - 1);
  return 0;
}

// Takes a and b by value because ApplyFilter modifies them. a[0] must already be 1, since the
// start state is solved from the coefficients as given. x must be longer than the extension: three
// coefficients give nfact = 6, so at least 7 samples.
int FiltFilt(std::vector<double> b, std::vector<double> a, const std::vector<double>& x,
             std::vector<double>& y) {
  const int nf = static_cast<int>(std::max(a.size(), b.size()));
  if (nf < 2) return -1;
  const int nfact = 3 * (nf - 1);
  const int len = static_cast<int>(x.size());
  if (len <= nfact) return -1;
  a.resize(nf, 0.0);
  b.resize(nf, 0.0);

  // Steady state of the filter for a unit step, scaled per pass by its first value.
  const int ns = nf - 1;
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(ns, ns);
  Eigen::VectorXd r(ns);
  // With input 1 and output b[0] + z[0], a settled state satisfies z[i] + a[i + 1] * z[0] - z[i +
  // 1] = b[i + 1] - b[0] * a[i + 1]. These are the rows of m and r.
  m(0, 0) = 1.0 + a[1];
  for (int i = 1; i < ns; ++i) {
    m(i, 0) = a[i + 1];
    m(i, i) = 1.0;
    m(i - 1, i) = -1.0;
  }
  for (int i = 0; i < ns; ++i) r[i] = b[i + 1] - b[0] * a[i + 1];
  // Solved through the LU decomposition rather than by forming the inverse:
  // for poles close to z = 1 the matrix is nearly singular and the explicit
  // inverse loses about five digits of the start state.
  const Eigen::VectorXd z0 = m.partialPivLu().solve(r);

  std::vector<double> s;
  s.reserve(len + 2 * nfact);
  // Extends the signal by point reflection about its end samples, which keeps value and slope
  // continuous. If x starts 5, 7, the value placed before it is 2 * 5 - 7 = 3.
  for (int i = 0; i < nfact; ++i) s.push_back(2.0 * x[0] - x[nfact - i]);
  s.insert(s.end(), x.begin(), x.end());
  for (int i = 0; i < nfact; ++i) s.push_back(2.0 * x[len - 1] - x[len - 2 - i]);

  std::vector<double> zi(ns);
  for (int i = 0; i < ns; ++i) zi[i] = z0[i] * s[0];
  std::vector<double> y1;
  if (ApplyFilter(b, a, s, y1, zi) != 0) return -2;
  std::reverse(y1.begin(), y1.end());
  zi.assign(ns, 0.0);
  // y1 is reversed by now, so y1[0] is the last output of the forward pass.
  for (int i = 0; i < ns; ++i) zi[i] = z0[i] * y1[0];
  std::vector<double> y2;
  if (ApplyFilter(b, a, y1, y2, zi) != 0) return -3;
  // y2 runs backwards in time; reading it from the end restores the order, and skipping nfact
  // values drops the extension.
  y.assign(y2.rbegin() + nfact, y2.rbegin() + nfact + len);
  return 0;
}

}  // namespace cor
