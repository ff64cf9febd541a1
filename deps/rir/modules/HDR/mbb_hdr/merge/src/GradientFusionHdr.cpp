/*
 * Merges exactly three brackets by fusing their grey gradients at quarter width and carrying the
 * result back to full size through per-bracket weight maps. Run drives the steps, which pass their
 * data through members: the small images, the weights, the ghost regions and the brightness order.
 * Ghost regions overwrite the exposure weights, so they are applied after the normalisation and
 * before the blur. The fused grey is tone-mapped, the weights are matched to it, and only then are
 * the full-size brackets blended.
 */
#include "mbb_hdr/GradientFusionHdr.h"

#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "isp/exposure_weight.h"
#include "isp/fusion_tone_map.h"
#include "llog/llog.h"
#include "mbb_hdr/GradientDomainFusion.h"
#include "mbb_hdr/MBB_HDR.h"

namespace rir {

void GradientFusionHdr::OrderByBrightness() {
  std::vector<std::pair<double, int>> pairs;
  for (size_t i = 0; i < images->size(); ++i) {
    cv::Mat thumb;
    // Nearest-neighbour thumbnails make the ranking cheap for large brackets; the mean of channel
    // 0 alone decides it.
    cv::resize((*images)[i], thumb, cv::Size(200, 200), 0, 0, cv::INTER_NEAREST);
    pairs.emplace_back(cv::mean(thumb)[0], static_cast<int>(i));
  }
  for (size_t a = 0; a < pairs.size(); ++a) {
    for (size_t b = a + 1; b < pairs.size(); ++b) {
      if (pairs[a].first > pairs[b].first) std::swap(pairs[a], pairs[b]);
    }
  }
  for (const auto& p : pairs) order.push_back(p.second);
}

void GradientFusionHdr::ComputeWeights() {
  weights.resize(smallImages.size());
  for (size_t i = 0; i < smallImages.size(); ++i) {
    if (weights[i].size() != smallImages[i].size() || weights[i].type() != CV_32FC1) {
      weights[i].create(smallImages[i].size(), CV_32FC1);
    }
  }
  for (int k : order) WellExposednessWeight(smallImages[k], weights[k], 127.5f);
}

int GradientFusionHdr::ChooseRegionBracket(const std::vector<float>& means, int reference) {
  // A reference mean strictly between 20 and 100 wins outright; otherwise the mean nearest 70
  // does, the lowest index on a tie. With reference 1, means of 12, 45, 130 keep 1, while 5, 15,
  // 60 lie 65, 55 and 10 away and give 2.
  if (means[reference] > 20.f && means[reference] < 100.f) return reference;
  int best = 0;
  float distance = 10000.f;
  for (int j = 0; j < static_cast<int>(means.size()); ++j) {
    const float d = std::fabs(means[j] - 70.f);
    if (d < distance) {
      distance = d;
      best = j;
    }
  }
  return best;
}

void GradientFusionHdr::SuppressGhosts() {
  if (order.empty()) return;
  const int ref = order[order.size() / 2];
  const int w = smallImages[0].cols;
  const int n = static_cast<int>(smallImages.size());
  for (size_t r = 1; r < motionRegions.size(); ++r) {
    const std::vector<cv::Point>& region = motionRegions[r];
    if (region.size() < 25) continue;
    std::vector<float> means(n, 0.f);
    for (int j = 0; j < n; ++j) {
      const uint8_t* p = smallImages[j].ptr<uint8_t>();
      float sum = 0.f;
      for (const cv::Point& q : region) {
        const size_t at = (static_cast<size_t>(q.y) * w + q.x) * 3;
        sum += static_cast<float>(p[at] + p[at + 1] + p[at + 2]);
      }
      means[j] = sum / (3.f * static_cast<float>(region.size()));
    }
    const int chosen = ChooseRegionBracket(means, ref);
    for (int j = 0; j < n; ++j) {
      float* m = weights[j].ptr<float>();
      const float v = j == chosen ? 1.f : 0.f;
      // One bracket gets 1 and the rest 0, so the weights of a pixel still sum to 1 without
      // another normalisation.
      for (const cv::Point& q : region) m[static_cast<size_t>(q.y) * w + q.x] = v;
    }
  }
}

int GradientFusionHdr::Run(const std::vector<cv::Mat>& brackets, cv::Mat& result) {
  if (!CheckBrackets(brackets, "rir::GradientFusionHdr::Run")) return -1;
  if (brackets.size() != 3) {
    LLOG(VERBOSE) << "rir::GradientFusionHdr::Run: merges three brackets, not " << brackets.size();
    return -1;
  }
  const int R = brackets[0].rows, C = brackets[0].cols;
  const int w = C / 4;
  // Height follows the aspect ratio, rounded: 6000 x 3000 gives 1500 x 750.
  const int h = static_cast<int>(static_cast<float>(w * R) / static_cast<float>(C) + 0.5f);
  if (w < 2 || h < 2) {
    LLOG(VERBOSE) << "rir::GradientFusionHdr::Run: brackets of " << C << " x " << R << " are too small";
    return -1;
  }
  // Only a pointer to the caller's list is kept, and OrderByBrightness reads through it, so it is
  // set first.
  images = &brackets;
  OrderByBrightness();
  smallImages.assign(brackets.size(), cv::Mat());
  for (size_t i = 0; i < brackets.size(); ++i) {
    cv::resize(brackets[i], smallImages[i], cv::Size(w, h), 0, 0, cv::INTER_AREA);
  }
  motionRegions.clear();
  if (removeGhosts) findGhostRegions(smallImages[0], smallImages[1], smallImages[2], motionRegions);
  ComputeWeights();
  {
    const size_t N = static_cast<size_t>(w) * h;
    std::vector<float*> maps;
    for (cv::Mat& m : weights) maps.push_back(m.ptr<float>());
    for (size_t p = 0; p < N; ++p) {
      float sum = 0.f;
      for (float* m : maps) sum += m[p];
      for (float* m : maps) m[p] /= sum;
    }
  }
  if (removeGhosts) SuppressGhosts();
  // The same linear filter on each map softens the hard region borders and keeps the per-pixel
  // sums at 1 up to rounding.
  for (cv::Mat& m : weights) cv::blur(m, m, cv::Size(9, 9), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  greys.assign(smallImages.size(), cv::Mat());
  for (size_t i = 0; i < smallImages.size(); ++i) cv::cvtColor(smallImages[i], greys[i], cv::COLOR_BGR2GRAY);
  // Released first so that the empty test below cannot pass on a grey image from an earlier run.
  fusedGrey.release();
  FuseGreyGradients(greys, weights, fusedGrey);
  if (fusedGrey.empty()) return -1;
  DetailToneMap(fusedGrey);
  MatchWeightsToLuminance(greys[0], greys[1], greys[2], fusedGrey, fusionScale, fusionOffset, false, weights[0],
                          weights[1], weights[2]);
  FuseBrackets(brackets[0], brackets[1], brackets[2], weights[0], weights[1], weights[2], fusionScale,
               fusionOffset, result);
  return 0;
}

}  // namespace rir
