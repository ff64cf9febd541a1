/*
 * Checks Butterworth design, filtering and FIR design against SciPy, closed formulas and fixed
 * numbers. The SciPy tests gather their cases into one Python script, run it once, and compare its
 * printed rows by index, so the order of the out() calls must match the indices used afterwards.
 * The remaining tests pin return codes, length limits and what happens to the output vectors, and
 * need no Python.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyrostab/butterworth.h"
#include "gyrostab/gyro_fir.h"
#include "python_reference.h"

namespace cor {
namespace {

using test::PythonList;
using test::RunPythonReference;

// Each out() call prints one row. repr writes enough digits for a double to be read back exactly,
// so printing adds no error to the tight tolerances.
const char* kPrelude =
    "import numpy as np\n"
    "from scipy import signal\n"
    "def out(v):\n"
    "    print(' '.join(repr(float(x)) for x in v))\n";

// The size check guards the indexing below. A failed ASSERT leaves this helper but not the calling
// test, which goes on to its next comparison.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol,
                const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

TEST(ButterworthTest, DesignMatchesScipy) {
  struct Case {
    int n;
    double rate, cutoff;
    const char* type;
  };
  std::vector<Case> cases;
  // Six orders with four designs each make 24 cases and, with b and a printed apart, 48 rows.
  for (int n = 1; n <= 6; ++n) {
    cases.push_back({n, 50, 50.0 / 3, "LowPass"});
    cases.push_back({n, 50, 0.1, "HighPass"});
    cases.push_back({n, 300, 20, "LowPass"});
    cases.push_back({n, 100, 30, "HighPass"});
  }
  std::string script = kPrelude;
  for (const Case& c : cases) {
    script += "b, a = signal.butter(" + std::to_string(c.n) + ", " + std::to_string(c.cutoff) +
              ", btype='" + (c.type[0] == 'L' ? "low" : "high") + "', fs=" + std::to_string(c.rate) +
              ")\nout(b)\nout(a)\n";
  }
  bool ok = false;
  const auto ref = RunPythonReference(script, &ok);
  ASSERT_TRUE(ok) << "needs /usr/bin/python3 with SciPy (python3-scipy)";
  ASSERT_EQ(ref.size(), 2 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Declared inside the loop because DesignButterworth appends to its outputs; reused vectors
    // would still hold the previous case's coefficients.
    std::vector<double> a, b;
    // std::to_string keeps six decimals: design with the same cut-off value SciPy saw.
    ASSERT_EQ(DesignButterworth(c.n, c.rate, std::stod(std::to_string(c.cutoff)), a, b, c.type), 0);
    const std::string what = std::string(c.type) + " order " + std::to_string(c.n) + " fc " +
                             std::to_string(c.cutoff);
    ExpectNear(b, ref[2 * i], 1e-12, what + " b");
    ExpectNear(a, ref[2 * i + 1], 1e-12, what + " a");
  }
}

// The type must match exactly, including case and trailing spaces. The same two vectors go through
// the refused calls, so the checks also show that a refusal appends nothing.
TEST(ButterworthTest, DesignEdges) {
  std::vector<double> a, b;
  for (const char* bad : {"lowpass", "LowPass ", "Band", ""}) {
    EXPECT_EQ(DesignButterworth(4, 50, 10, a, b, bad), -1) << bad;
    EXPECT_TRUE(a.empty() && b.empty());
  }
  for (int n : {0, -2}) {
    EXPECT_EQ(DesignButterworth(n, 50, 10, a, b, "LowPass"), -1) << n;
    EXPECT_TRUE(a.empty() && b.empty());
  }
  ASSERT_EQ(DesignButterworth(4, 50, 50.0 / 3, a, b, "LowPass"), 0);
  // The numerator is 0.2346994953 times 1, 4, 6, 4, 1. It sums to about 3.75519, as does the
  // denominator, so the gain at 0 Hz is 1.
  const std::vector<double> wantB = {0.2346994953, 0.9387979812, 1.408196972, 0.9387979812,
                                     0.2346994953};
  const std::vector<double> wantA = {1, 1.306605144, 1.030453835, 0.3623690448, 0.05576390067};
  ExpectNear(b, wantB, 1e-9, "b");
  ExpectNear(a, wantA, 1e-9, "a");
  // A second design into the same vectors appends five more coefficients to each, giving 10.
  ASSERT_EQ(DesignButterworth(4, 50, 50.0 / 3, a, b, "LowPass"), 0);
  EXPECT_EQ(a.size(), 10u);
  EXPECT_EQ(b.size(), 10u);
  // These are the expansions of (1 + x)^4 and (1 - x)^5; the false flag alternates the signs.
  EXPECT_EQ(ButterworthNumerator(4, true), (std::vector<int>{1, 4, 6, 4, 1}));
  EXPECT_EQ(ButterworthNumerator(5, false), (std::vector<int>{1, -5, 10, -10, 5, -1}));
}

// A test signal: a slow wave, a fast wave, a ramp and a little noise.
std::vector<double> Signal(int n, double fs) {
  // The noise comes from a generator with a fixed seed, so each run filters the same signal. Its
  // unsigned arithmetic wraps on overflow, which is well defined.
  std::vector<double> x(n);
  unsigned s = 12345;
  for (int i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    const double t = i / fs;
    // The shift drops the low bits, the least random ones in such a generator. With a 32-bit
    // unsigned the quotient lies in [0, 1), so the noise stays within 0.05 of zero.
    x[i] = std::sin(2 * M_PI * 0.7 * t) + 0.4 * std::sin(2 * M_PI * 9 * t) + 0.05 * i / fs +
           0.1 * ((s >> 16) / 65536.0 - 0.5);
  }
  return x;
}

// SciPy is handed the coefficients designed here, so a mismatch points at the filtering and not at
// the design.
TEST(ButterworthTest, FiltFiltMatchesScipy) {
  struct Case {
    int n;
    double rate, cutoff;
    const char* type;
    double tol;
  };
  const Case cases[] = {
      {4, 50, 50.0 / 3, "LowPass", 1e-9}, {2, 50, 5, "LowPass", 1e-9}, {1, 50, 3, "HighPass", 1e-9},
      {4, 50, 2, "HighPass", 1e-9},       {6, 50, 8, "LowPass", 1e-9},
      {4, 50, 0.1, "HighPass", 1e-8},  // ill-conditioned: poles close to z = 1
  };
  const std::vector<double> x = Signal(400, 50);
  std::string script = kPrelude + std::string("x = np.array(") + PythonList(x) + ")\n";
  std::vector<std::vector<double>> as, bs;
  for (const Case& c : cases) {
    std::vector<double> a, b;
    ASSERT_EQ(DesignButterworth(c.n, c.rate, c.cutoff, a, b, c.type), 0);
    as.push_back(a);
    bs.push_back(b);
    // padlen is spelled out because SciPy's default is three times the coefficient count, without
    // the minus one. Order 4 has five coefficients and so pads by 12 samples at each end.
    script += "b = np.array(" + PythonList(b) + "); a = np.array(" + PythonList(a) + ")\n" +
              "out(signal.filtfilt(b, a, x, padtype='odd', padlen=3*(max(len(a), len(b))-1)))\n";
  }
  bool ok = false;
  const auto ref = RunPythonReference(script, &ok);
  ASSERT_TRUE(ok) << "needs /usr/bin/python3 with SciPy (python3-scipy)";
  ASSERT_EQ(ref.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::vector<double> y;
    ASSERT_EQ(FiltFilt(bs[i], as[i], x, y), 0);
    ExpectNear(y, ref[i], cases[i].tol, cases[i].type + std::to_string(cases[i].cutoff));
  }
}

TEST(ButterworthTest, FiltFiltEdges) {
  std::vector<double> a, b;
  ASSERT_EQ(DesignButterworth(4, 50, 50.0 / 3, a, b, "LowPass"), 0);
  std::vector<double> y = {42};
  // The input must be longer than the padding of 3 * (5 - 1) = 12 samples: 12 are refused and
  // leave y alone, 13 are the shortest accepted input.
  EXPECT_EQ(FiltFilt(b, a, std::vector<double>(12, 1.0), y), -1);
  EXPECT_EQ(y, std::vector<double>{42});
  EXPECT_EQ(FiltFilt(b, a, std::vector<double>(13, 1.0), y), 0);
  EXPECT_EQ(y.size(), 13u);
  for (double v : y) EXPECT_NEAR(v, 1.0, 1e-12);
  // Fewer than two coefficients: nothing to filter with.
  EXPECT_EQ(FiltFilt({1.0}, {1.0}, std::vector<double>(20, 1.0), y), -1);
  EXPECT_EQ(FiltFilt({}, {}, std::vector<double>(20, 1.0), y), -1);
  // Refused coefficients in the passes.
  EXPECT_EQ(FiltFilt(b, {0, 0, 0, 0, 0}, std::vector<double>(20, 1.0), y), -2);
  // A zero leading coefficient is refused even when a later one is not zero. FiltFilt gives -2 for
  // both cases, while ApplyFilter tells them apart as -2 and -3.
  EXPECT_EQ(FiltFilt(b, {0, 1, 0, 0, 0}, std::vector<double>(20, 1.0), y), -2);

  // Odd padding continues a straight line beyond its ends, so a ramp comes back almost unchanged
  // even at the first and last samples.
  std::vector<double> ramp(20);
  for (int i = 0; i < 20; ++i) ramp[i] = i;
  ASSERT_EQ(FiltFilt(b, a, ramp, y), 0);
  const double want[] = {-0.0000279, 0.999307, 2.00054, 2.99995};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], want[i], 5e-6);  // six significant digits
  EXPECT_NEAR(y[17], 17.0022, 1e-4);
  EXPECT_NEAR(y[19], 18.9966, 1e-4);

  std::vector<double> ha, hb;
  ASSERT_EQ(DesignButterworth(4, 50, 0.1, ha, hb, "HighPass"), 0);
  // A high-pass filter must remove a constant from the first sample on. The longer run gets a
  // looser tolerance, as this very low cut-off puts the poles close to z = 1.
  for (auto [n, tol] : {std::pair{13, 1e-10}, std::pair{100, 1e-8}}) {
    ASSERT_EQ(FiltFilt(hb, ha, std::vector<double>(n, 3.0), y), 0);
    for (double v : y) EXPECT_NEAR(v, 0.0, tol) << n;
  }
  ASSERT_EQ(FiltFilt(b, a, std::vector<double>(50, 3.0), y), 0);
  for (double v : y) EXPECT_NEAR(v, 3.0, 1e-12);
}

TEST(ButterworthTest, ApplyFilter) {
  std::vector<double> a, b;
  ASSERT_EQ(DesignButterworth(3, 50, 7, a, b, "LowPass"), 0);
  std::vector<double> impulse(30, 0.0);
  impulse[0] = 1.0;
  std::vector<double> y, zi;
  // The filter runs on copies, so b and a stay as designed for the recurrence below.
  std::vector<double> b1 = b, a1 = a;
  ASSERT_EQ(ApplyFilter(b1, a1, impulse, y, zi), 0);
  // The state holds one value per order.
  EXPECT_EQ(zi.size(), 3u);
  // The impulse response from the difference equation written out.
  std::vector<double> h(30, 0.0);
  for (int i = 0; i < 30; ++i) {
    double v = i < 4 ? b[i] : 0.0;
    // a[0] is 1 after the design, so no division is needed. Order 3 has four numerator terms,
    // hence the i < 4 above.
    for (int k = 1; k <= 3 && k <= i; ++k) v -= a[k] * h[i - k];
    h[i] = v;
  }
  ExpectNear(y, h, 1e-14, "impulse");
  std::vector<double> b2 = b, a2 = a, y2, z2;
  // Scaling both sides of the difference equation by 2 must not change the output, which holds
  // only if the filter divides by a[0].
  for (double& v : b2) v *= 2;
  for (double& v : a2) v *= 2;
  ASSERT_EQ(ApplyFilter(b2, a2, impulse, y2, z2), 0);
  ExpectNear(y2, y, 1e-15, "scaled");
  std::vector<double> e, zero = {0.0, 0.0}, lead = {0.0, 1.0};
  // The three refusals have their own codes: no denominator, one that is all zeros, and one with
  // just its leading term zero.
  EXPECT_EQ(ApplyFilter(b1, e, impulse, y, zi), -1);
  EXPECT_EQ(ApplyFilter(b1, zero, impulse, y, zi), -2);
  EXPECT_EQ(ApplyFilter(b1, lead, impulse, y, zi), -3);
}

TEST(ButterworthTest, ZeroPhaseSineHasTheTextbookGain) {
  const double fs = 100, fc = 10;
  for (int n : {2, 4}) {
    std::vector<double> a, b;
    ASSERT_EQ(DesignButterworth(n, fs, fc, a, b, "LowPass"), 0);
    for (double f : {3.0, 10.0, 14.0}) {
      std::vector<double> x(2000), y;
      for (int i = 0; i < 2000; ++i) x[i] = std::sin(2 * M_PI * f * i / fs);
      ASSERT_EQ(FiltFilt(b, a, x, y), 0);
      // The bilinear transform warps frequencies by a tangent, so the ratio is taken between
      // tangents. Running forwards and backwards squares the magnitude, which removes the usual
      // square root from the gain. At f = fc, r is 1 and the gain is 0.5 for either order.
      const double r = std::tan(M_PI * f / fs) / std::tan(M_PI * fc / fs);
      const double gain = 1.0 / (1.0 + std::pow(r, 2 * n));
      // Away from the ends the output is the input scaled, with no shift.
      for (int i = 500; i < 1500; ++i) EXPECT_NEAR(y[i], gain * x[i], 1e-6) << n << " " << f;
    }
  }
}

TEST(FirDesignTest, MatchesScipy) {
  struct Case {
    double fc, fs;
    int n;
    double beta;
  };
  // The tap counts are both odd and even, and a beta of 0 turns the Kaiser window into a
  // rectangular one.
  const Case cases[] = {{20, 300, 13, 0}, {5, 100, 8, 0}, {40, 250, 31, 4}, {1, 50, 20, 9},
                        {10, 100, 2, 0.5}};
  std::string script = kPrelude;
  for (const Case& c : cases) {
    const std::string args = std::to_string(c.fc) + ", fs=" + std::to_string(c.fs);
    script += "out(signal.firwin(" + std::to_string(c.n + 1) + ", " + args + ", window='hann')[:" +
              std::to_string(c.n) + "])\n";
    script += "out(signal.firwin(" + std::to_string(c.n) + ", " + args + ", window=('kaiser', " +
              std::to_string(c.beta) + ")))\n";
    script += "out(np.kaiser(" + std::to_string(c.n) + ", " + std::to_string(c.beta) + "))\n";
  }
  bool ok = false;
  const auto ref = RunPythonReference(script, &ok);
  ASSERT_TRUE(ok) << "needs /usr/bin/python3 with SciPy (python3-scipy)";
  // Three rows per case, in the order Hann design, Kaiser design, bare Kaiser window.
  ASSERT_EQ(ref.size(), 3 * std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string what = std::to_string(c.n) + " taps fc " + std::to_string(c.fc);
    std::vector<double> h;
    // firwin(N + 1)[:N] renormalised: the dropped last tap of the periodic window is 0.
    ExpectNear(DesignLowPassFIR(h, c.fc, c.fs, c.n), ref[3 * i], 1e-12, "hann " + what);
    ExpectNear(DesignKaiserLowPassFIR(h, c.fc, c.fs, c.n, c.beta), ref[3 * i + 1], 1e-12,
               "kaiser " + what);
    ExpectNear(KaiserWindow(h, c.n, c.beta), ref[3 * i + 2], 1e-12, "window " + what);
  }
  std::vector<double> w;
  EXPECT_EQ(KaiserWindow(w, 1, 5.0), std::vector<double>{1.0});
  // The window is periodic: a symmetric one of five points, 0, 0.5, 1, 0.5, 0, without its last.
  ExpectNear(HannWindow(w, 4), {0, 0.5, 1, 0.5}, 1e-15, "hann 4");
  DesignLowPassFIR(w, 20, 300, 13);
  EXPECT_EQ(w[0], 0.0);
  // Taps mirror about n / 2, pairing 1 with 12 and 6 with 7; tap 0 has no partner and is exactly
  // 0.
  for (int i = 1; i < 13; ++i) EXPECT_NEAR(w[i], w[13 - i], 1e-15);
}

}  // namespace
}  // namespace cor
