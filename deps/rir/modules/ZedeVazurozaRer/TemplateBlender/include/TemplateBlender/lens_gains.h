// Lens gain estimation: one brightness gain per image from byte samples that
// two lenses saw at the same places, and tone curves from a gain.
//
// Entry i of the first set holds image i's samples (B, G, R bytes in turn),
// entry i of the second set the partner's samples at the same positions; entry
// i ties gain i to gain (i + 1) mod n. Gains come back with geometric mean 1.
//
// Gain curve C_g(v): v·g up to v = 128, then scale·(v / 100)^power + offset,
// bent so that it reaches 255 at v = 255 with the value and slope of the
// linear part at 128 (solveGainCurve(128, 128·g, g)).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace cor {

using ByteSamples = std::vector<uint8_t>;
using Histogram256 = std::array<uint32_t, 256>;

// Levenberg–Marquardt fit of the gains (50 iterations) on the 256-bin
// histograms; prints its progress lines to standard output.
void estimateLensGains(const std::vector<ByteSamples>& firstSet,
                       const std::vector<ByteSamples>& secondSet, std::vector<double>& gains);
// 256 entries, all three channels C_g(v) truncated.
std::vector<cv::Vec3b> makeGainCurveLut(double gain);
// Power p with a·c·((255 / a)^p − 1) / p = 255 − b, and the curve's scale and
// offset.
void solveGainCurve(double knee, double kneeValue, double slope, double& scale, double& power,
                    double& offset);
// The search of solveGainCurve alone: (255 / a)^p − 1 of its last step.
double solveGainCurvePower(double knee, double kneeValue, double slope);
// C_g(v) for v = 0..255 (not truncated).
std::array<double, 256> gainCurve(double gain);
// Histogram matching cost of two gain curves.
double gainMatchingCost(const Histogram256& a, const Histogram256& b, double gainA, double gainB);
// The same with gamma curves 255·(k / 255)^g.
double gammaMatchingCost(const Histogram256& a, const Histogram256& b, double gammaA,
                         double gammaB);
// Divides every gain by the geometric mean.
void normalizeGains(std::vector<double>& gains);

// Histograms of every byte of each first image and, over as many bytes, of the
// second image of the same index.
void buildImageHistograms(const std::vector<cv::Mat>& first, const std::vector<cv::Mat>& second,
                          std::vector<Histogram256>& histA, std::vector<Histogram256>& histB);
// estimateLensGains on 8-bit images (each resized to 100 × 400 first).
void estimateLensGainsFromImages(const std::vector<cv::Mat>& first,
                                 const std::vector<cv::Mat>& second, std::vector<double>& gains);
// A gamma per image by the same fit (100 iterations); steps above 1 or below
// −0.8·gamma are limited. Never reads standard input.
void estimateLensGammasFromImages(const std::vector<cv::Mat>& first,
                                  const std::vector<cv::Mat>& second,
                                  std::vector<double>& gammas);
// Gammas fitted pairwise along the chain, then multiplied up and normalised.
void estimateChainedGammas(const std::vector<cv::Mat>& first, const std::vector<cv::Mat>& second,
                           std::vector<double>& gammas);
double fitGamma(const Histogram256& a, const Histogram256& b);
double gammaFitCost(const Histogram256& h, const std::array<int, 256>& match, double gamma);
// Forward histogram match: level k of a to the first level of b whose
// cumulative count reaches a's (0 where none does).
std::array<int, 256> matchHistograms(const Histogram256& a, const Histogram256& b);

// In place on 8-bit images.
void applyGainCurve(cv::Mat& image, double gain);
void applyGammaLut(cv::Mat& image, double gamma);

}  // namespace cor
