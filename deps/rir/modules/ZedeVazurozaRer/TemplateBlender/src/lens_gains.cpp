/*
 * Estimates one brightness gain or gamma per lens from samples taken on both sides of the seams,
 * and applies such values to 8-bit images through lookup tables. Samples or resized images become
 * 256-bin histograms, and histogram pairs are compared by matching their cumulative counts. One
 * route fits the values of a closed ring of lenses together by damped least squares; the other
 * fits each neighbouring pair alone and multiplies the results along the chain. Both end by
 * scaling the values to a geometric mean of 1. The functions keep no state between calls.
 */
#include "TemplateBlender/lens_gains.h"

#include <cmath>
#include <ctime>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace cor {

namespace {

using CostFn = std::function<double(const Histogram256&, const Histogram256&, double, double)>;

struct FitSettings {
  int iterations;
  // The damping starts at 0.1 and grows by 10% a round up to this cap; a cap of 1.0 is reached in
  // round 25.
  double lambdaCap;
  // Width of the forward difference used for the derivatives.
  double step;
  bool gammaLimits;
};

// The fit shared by the gain and gamma estimators.
void fitValues(const std::vector<Histogram256>& hA, const std::vector<Histogram256>& hB,
               std::vector<double>& values, const CostFn& cost, const FitSettings& s,
               double& bestCost) {
  // Entry i of both lists describes one seam: hA[i] is lens i's side and hB[i] that of lens i + 1,
  // with the last lens joined to the first. An empty input returns empty values and a bestCost of
  // 1e10.
  const int n = static_cast<int>(hA.size());
  values.assign(n, 1.0);
  std::vector<double> best = values;
  bestCost = 1e10;
  if (n == 0) return;
  double lambda = 0.1;
  cv::Mat J = cv::Mat::zeros(n, n, CV_64F), r = cv::Mat::zeros(n, 1, CV_64F);
  for (int it = 0; it < s.iterations; ++it) {
    lambda = std::min(s.lambdaCap, lambda * 1.1);
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
      const int m = (i + 1) % n;
      const double ri = cost(hA[i], hB[i], values[i], values[m]);
      r.at<double>(i) = ri;
      // A seam's cost depends on its two lenses alone, so these two entries are the row's non-zero
      // ones; the rest stay zero from the start.
      J.at<double>(i, i) = (cost(hA[i], hB[i], values[i] + s.step, values[m]) - ri) / s.step;
      J.at<double>(i, m) = (cost(hA[i], hB[i], values[i], values[m] + s.step) - ri) / s.step;
      total += ri;
    }
    // A step can raise the cost, so the best values seen are kept. Costs are measured before the
    // step, which means the step of the final round is never considered.
    if (total < bestCost) {
      best = values;
      bestCost = total;
    }
    LLOG(INFO) << "sumr: " << total;
    // The positive term on the diagonal keeps the matrix invertible even if J gives no information
    // about a lens, for example when its histograms are empty.
    const cv::Mat A = J.t() * J + lambda * cv::Mat::eye(n, n, CV_64F);
    const cv::Mat delta = -(A.inv(cv::DECOMP_LU) * J.t() * r);
    for (int i = 0; i < n; ++i) {
      double d = delta.at<double>(i);
      if (s.gammaLimits) {
        LLOG(INFO) << "delta_gamma: " << d;
        // Limits a gamma's step to +1 upwards and to 80% of its value downwards: from 1.0 it can
        // fall to 0.2 at most, so a positive gamma stays positive.
        if (d > 1.0) {
          LLOG(INFO) << "error1";
          d = 1.0;
        } else if (d < -0.8 * values[i]) {
          LLOG(INFO) << "error2";
          d = -0.8 * values[i];
        }
      }
      values[i] += d;
    }
    // Lenses could also be made to match by darkening them all together. Holding the geometric
    // mean at 1 shuts out that solution.
    normalizeGains(values);
  }
  values = best;
  normalizeGains(values);
}

void countBytes(const uint8_t* p, size_t n, Histogram256& h) {
  // Adds to the counts already there, so a fresh histogram must be zeroed first.
  for (size_t k = 0; k < n; ++k) ++h[p[k]];
}

std::array<double, 256> cumulative(const Histogram256& h) {
  std::array<double, 256> c{};
  double s = 0.0;
  for (int k = 0; k < 256; ++k) c[k] = s += h[k];
  return c;
}

std::array<int, 256> matchCumulative(const std::array<double, 256>& ca,
                                     const std::array<double, 256>& cb) {
  // Maps each level k to the first level of cb whose count reaches ca[k]. With ca = 2, 5 and cb =
  // 0, 3, 6, level 0 maps to 1 and level 1 to 2. Cumulative counts never fall, so the search
  // resumes at the last match. The counts are compared raw, not scaled to a common total.
  std::array<int, 256> m{};
  int s = 0;
  for (int k = 0; k < 256; ++k) {
    if (s >= 256) continue;
    for (int j = s; j < 256; ++j) {
      if (cb[j] >= ca[k]) {
        m[k] = j;
        s = j;
        break;
      }
    }
  }
  return m;
}

// Measures how far two lenses differ once their curves LA and LB are applied. Levels are matched
// in both directions and weighted by their counts, so swapping the lenses gives the same cost.
double curveCost(const Histogram256& a, const Histogram256& b, const std::array<double, 256>& LA,
                 const std::array<double, 256>& LB, double termScale) {
  const auto ca = cumulative(a), cb = cumulative(b);
  const auto mAB = matchCumulative(ca, cb), mBA = matchCumulative(cb, ca);
  double sum = 0.0, count = 0.0;
  for (int k = 0; k < 256; ++k) {
    sum += std::fabs(LA[k] - LB[mAB[k]]) * termScale * a[k] +
           std::fabs(LA[mBA[k]] - LB[k]) * termScale * b[k];
    count += static_cast<double>(a[k]) + b[k];
  }
  // Without samples there is nothing to match.
  if (count <= 0.0) return 0.0;
  // Dividing by the samples and by 256 makes the cost independent of image size: a mean gap of
  // 25.6 levels gives 0.1.
  return sum / count / 256.0;
}

std::array<double, 256> gammaCurve(double g) {
  std::array<double, 256> L{};
  float x = 0.0f;
  for (int k = 0; k < 256; ++k, x += 1.0f / 255.0f) L[k] = std::pow(x, static_cast<float>(g));
  return L;
}

void resizeAll(const std::vector<cv::Mat>& in, std::vector<cv::Mat>& out, int interpolation) {
  out.clear();
  for (const cv::Mat& m : in) {
    cv::Mat r;
    // 100 wide by 400 high for every image, so two images with equal channel counts yield
    // histograms with equal totals, as the raw count matching needs.
    cv::resize(m, r, cv::Size(100, 400), 0, 0, interpolation);
    out.push_back(r);
  }
}

}  // namespace

// The bisection-like search for the power p; `last` gets (255 / a)^p − 1 of
// its last step.
static double searchGainPower(double a, double b, double c, double& last) {
  // The first step takes p from -1 to at most -0.03. A full step of 1 would land on 0, where the
  // division by p fails.
  double p = -1.0, d = 0.97;
  bool down = false, up = false;
  last = 0.0;
  for (int it = 0; it < 200 && !(d < 1e-8); ++it) {
    const float t = std::pow(static_cast<float>(255.0 / a), static_cast<float>(p));
    last = static_cast<double>(t - 1.0f);
    const double e = a * c * last / p - (255.0 - b);
    if (e > 0) {
      // The step is halved just when the direction flips, so p first strides towards the root and
      // then closes in on it. The error grows with p, which is why a positive one lowers p.
      if (up) d *= 0.5;
      p -= d;
      down = true;
      up = false;
    } else if (e < 0) {
      if (down) d *= 0.5;
      p += d;
      up = true;
      down = false;
    }
  }
  return p;
}

// Finds scale * (v / 100)^power + offset that passes through (a, b) with slope c and ends at (255,
// 255). The power fixes the height at a, the scale the slope there, and the offset the end point.
void solveGainCurve(double a, double b, double c, double& scale, double& power, double& offset) {
  double last;
  const double p = searchGainPower(a, b, c, last);
  power = p;
  scale = std::pow(static_cast<float>(100.0 / a), static_cast<float>(p - 1.0)) * (c / p) * 100.0;
  offset = 255.0 - std::pow(2.55f, static_cast<float>(p)) * scale;
}

// The returned value is (255 / a)^p - 1 from the last search step, not the power p itself.
double solveGainCurvePower(double a, double b, double c) {
  double last;
  searchGainPower(a, b, c, last);
  return last;
}

// A straight line of slope g up to level 128, then a power curve that joins it with the same value
// and slope and ends at 255, so highlights are compressed instead of clipped. For g = 1.2, level
// 128 becomes 153.6 while 255 stays 255.
std::array<double, 256> gainCurve(double g) {
  double scale, power, offset;
  solveGainCurve(128.0, 128.0 * g, g, scale, power, offset);
  std::array<double, 256> C{};
  for (int v = 0; v < 256; ++v) {
    C[v] = v <= 128 ? v * g
                    : scale * std::pow(static_cast<float>(v / 100.0), static_cast<float>(power)) +
                          offset;
  }
  return C;
}

std::vector<cv::Vec3b> makeGainCurveLut(double gain) {
  const auto C = gainCurve(gain);
  std::vector<cv::Vec3b> lut(256);
  for (int v = 0; v < 256; ++v) {
    // Truncates rather than rounds: 153.6 is stored as 153.
    const auto b = static_cast<uint8_t>(static_cast<int>(C[v]));
    lut[v] = cv::Vec3b(b, b, b);
  }
  return lut;
}

double gainMatchingCost(const Histogram256& a, const Histogram256& b, double gA, double gB) {
  return curveCost(a, b, gainCurve(gA), gainCurve(gB), 1.0);
}

double gammaMatchingCost(const Histogram256& a, const Histogram256& b, double gA, double gB) {
  // Gamma curves run from 0 to 1 and gain curves up to 255; the factor 255 puts both costs on the
  // same scale.
  return curveCost(a, b, gammaCurve(gA), gammaCurve(gB), 255.0);
}

// Divides by the geometric mean, so ratios between lenses survive: 4 and 1 become 2 and 0.5. The
// values must be positive for the root to make sense.
void normalizeGains(std::vector<double>& gains) {
  if (gains.empty()) return;
  double P = 1.0;
  for (double g : gains) P *= g;
  const float G = std::pow(static_cast<float>(P), static_cast<float>(1.0 / gains.size()));
  for (double& g : gains) g *= 1.0 / G;
}

void estimateLensGains(const std::vector<ByteSamples>& firstSet,
                       const std::vector<ByteSamples>& secondSet, std::vector<double>& gains) {
  const std::clock_t t0 = std::clock();
  const size_t n = firstSet.size();
  std::vector<Histogram256> hA(n), hB(n);
  for (size_t i = 0; i < n; ++i) {
    hA[i].fill(0);
    hB[i].fill(0);
    countBytes(firstSet[i].data(), firstSet[i].size(), hA[i]);
    // The partner list is read over the first list's samples (never past its end).
    if (i < secondSet.size()) {
      // Limits the partner to the whole three-byte pixels of the first list: 10 bytes there allow
      // at most 9 here.
      const size_t triples = firstSet[i].size() / 3;
      countBytes(secondSet[i].data(), std::min(secondSet[i].size(), triples * 3), hB[i]);
    }
  }
  // The three times are taken together, so the two middle figures in the log are close to zero and
  // the last one covers the fit.
  const std::clock_t t1 = std::clock(), t2 = std::clock(), t3 = std::clock();
  double bestCost = 0.0;
  fitValues(hA, hB, gains, gainMatchingCost, {50, 1.0, 1e-6, false}, bestCost);
  const std::clock_t t4 = std::clock();
  LLOG(INFO) << "t1,t2,t3,t4: " << static_cast<long>(t1 - t0) << " " << static_cast<long>(t2 - t1)
            << " " << static_cast<long>(t3 - t2) << " " << static_cast<long>(t4 - t3);
  LLOG(INFO) << "error: " << bestCost;
}

void buildImageHistograms(const std::vector<cv::Mat>& first, const std::vector<cv::Mat>& second,
                          std::vector<Histogram256>& histA, std::vector<Histogram256>& histB) {
  const size_t n = first.size();
  histA.assign(n, Histogram256{});
  histB.assign(n, Histogram256{});
  for (size_t i = 0; i < n; ++i) {
    // The bytes are counted in one sweep from data, which needs rows without padding; cloning a
    // non-continuous image removes it. The channels all go into one histogram.
    const cv::Mat a = first[i].isContinuous() ? first[i] : first[i].clone();
    const size_t count = a.total() * a.elemSize();
    countBytes(a.data, count, histA[i]);
    if (i < second.size()) {
      const cv::Mat b = second[i].isContinuous() ? second[i] : second[i].clone();
      countBytes(b.data, std::min(count, b.total() * b.elemSize()), histB[i]);
    }
  }
}

void estimateLensGainsFromImages(const std::vector<cv::Mat>& first,
                                 const std::vector<cv::Mat>& second, std::vector<double>& gains) {
  std::vector<cv::Mat> a, b;
  resizeAll(first, a, cv::INTER_LINEAR);
  resizeAll(second, b, cv::INTER_LINEAR);
  std::vector<Histogram256> hA, hB;
  buildImageHistograms(a, b, hA, hB);
  double bestCost = 0.0;
  fitValues(hA, hB, gains, gainMatchingCost, {50, 1.0, 1e-6, false}, bestCost);
  LLOG(INFO) << "error: " << bestCost;
}

void estimateLensGammasFromImages(const std::vector<cv::Mat>& first,
                                  const std::vector<cv::Mat>& second,
                                  std::vector<double>& gammas) {
  std::vector<cv::Mat> a, b;
  resizeAll(first, a, cv::INTER_LINEAR);
  resizeAll(second, b, cv::INTER_LINEAR);
  std::vector<Histogram256> hA, hB;
  buildImageHistograms(a, b, hA, hB);
  double bestCost = 0.0;
  // Gammas get twice the rounds of the gain fit, a higher damping cap, a wider difference step and
  // the step limits.
  fitValues(hA, hB, gammas, gammaMatchingCost, {100, 10.0, 0.001, true}, bestCost);
}

std::array<int, 256> matchHistograms(const Histogram256& a, const Histogram256& b) {
  return matchCumulative(cumulative(a), cumulative(b));
}

// Mean distance, in levels, between the gamma curve and the matched levels m, weighted by how
// often a level occurs. An empty histogram costs 0.
double gammaFitCost(const Histogram256& h, const std::array<int, 256>& m, double gamma) {
  double sum = 0.0, count = 0.0;
  for (int k = 0; k < 256; ++k) {
    const float v = 255.0f * std::pow(static_cast<float>(k / 255.0), static_cast<float>(gamma));
    sum += std::fabs(v - static_cast<float>(m[k])) * h[k];
    count += h[k];
  }
  return count > 0.0 ? sum / count : 0.0;
}

// Walks from 1.0 in steps of 0.3 towards the cheaper side and halves the step when neither side is
// better. It stops once the step is 0.001 or less, after nine halvings, or after 50 rounds.
double fitGamma(const Histogram256& a, const Histogram256& b) {
  const auto m = matchHistograms(a, b);
  double g = 1.0, step = 0.3;
  for (int it = 0; it < 50 && step > 0.001; ++it) {
    const double c = gammaFitCost(a, m, g);
    const double lo = gammaFitCost(a, m, g - step), hi = gammaFitCost(a, m, g + step);
    if (c <= lo && c <= hi) {
      step *= 0.5;
    } else if (lo <= hi) {
      g -= step;
    } else {
      g += step;
    }
  }
  return g;
}

void estimateChainedGammas(const std::vector<cv::Mat>& first, const std::vector<cv::Mat>& second,
                           std::vector<double>& gammas) {
  std::vector<cv::Mat> a, b;
  resizeAll(first, a, cv::INTER_NEAREST);
  resizeAll(second, b, cv::INTER_NEAREST);
  std::vector<Histogram256> hA, hB;
  buildImageHistograms(a, b, hA, hB);
  const size_t n = first.size();
  gammas.assign(n, 1.0);
  // Each fit maps a lens onto its next neighbour. The last lens keeps 1 as the reference, and the
  // seam back to lens 0 is not used.
  for (size_t i = 0; i + 1 < n; ++i) gammas[i] = fitGamma(hA[i], hB[i]);
  for (size_t j = 0; j < n; ++j) {
    double p = 1.0;
    // Multiplying from j to the end refers each lens to the last one: 1.2, 0.9, 1 become 1.08,
    // 0.9, 1. Going upwards allows this in place, since entries already overwritten are not read
    // again.
    for (size_t k = j; k < n; ++k) p *= gammas[k];
    gammas[j] = p;
  }
  normalizeGains(gammas);
}

// Works in place and uses the one table for every channel. Images that are not 8-bit are left
// unchanged without a message.
void applyGainCurve(cv::Mat& image, double gain) {
  if (image.depth() != CV_8U) return;
  const auto C = gainCurve(gain);
  cv::Mat lut(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v) lut.at<uint8_t>(v) = static_cast<uint8_t>(static_cast<int>(C[v]));
  cv::LUT(image, lut, image);
}

void applyGammaLut(cv::Mat& image, double gamma) {
  LLOG(INFO) << "b: " << gamma;
  if (image.depth() != CV_8U) return;
  cv::Mat lut(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v) {
    // Gammas above 1 darken: with gamma 2, level 128 gives 64.25 and is stored as 64. Levels 0 and
    // 255 stay fixed for positive gammas.
    const float x = std::pow(static_cast<float>(v / 255.0), static_cast<float>(gamma)) * 255.0f;
    lut.at<uint8_t>(v) = static_cast<uint8_t>(static_cast<int>(x));
  }
  cv::LUT(image, lut, image);
}

}  // namespace cor
