/*
 * Lifts a single 8-bit colour image by fusing three grey versions of it at a reduced size: the
 * grey itself, a brightened curve and a contrast-enhanced detail image. process runs the steps in
 * a fixed order, each reading members that earlier ones filled, so the curve and detail images
 * must exist before the weights. Colour is kept apart as a full-size ratio of source to grey, and
 * the output is that ratio times the enlarged fused grey.
 */
#include "mbb_hdr/SyntheticBracketFusion.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "isp/box_guided_filter.h"
#include "isp/parallel.h"

namespace rir {

SyntheticBracketFusion::SyntheticBracketFusion() {
  boxFilter.method_ = 1;
  for (int v = 0; v < 256; ++v) {
    const float x = static_cast<float>(v) / 255.f - exposureMean;
    greyWeightTable[v] = std::exp(-(x * x) / 0.18f);
    exposureWeightTable[v] = std::exp(-(x * x) / (2.f * exposureSigma * exposureSigma));
  }
  for (int i = 0; i < 256; ++i) {
    // Row i is the smoothed level, column j the pixel. The base gets 1.2 times contrast around
    // 127.5 and the difference to it is tripled: i = 100, j = 110 gives c = 94.5 and an entry of
    // 141. The bounds 4j and 4j - 765 keep black at 0 and white at 255.
    const float c = 1.2f * (static_cast<float>(i) - 127.5f) + 127.5f;
    for (int j = 0; j < 256; ++j) {
      const float fj = static_cast<float>(j);
      const float v = std::min(4.f * fj, std::max(4.f * fj - 765.f, c + 3.f * (fj - c)));
      contrastTable[i][j] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyint(v)), 0, 255));
    }
  }
}

void SyntheticBracketFusion::makeCurveImage() {
  curveImage.create(grey.size(), CV_8UC1);
  if (!adaptiveCurve) {
    // Without the adaptive curve a level g becomes 2g + 20, saturated at 255 from 118 on.
    grey.convertTo(curveImage, CV_8U, 2.0, 20.0);
    return;
  }
  const float m = static_cast<float>(cv::mean(grey)[0]);
  const float k = (1.f - m) / m + 10.f;
  std::array<uint8_t, 256> table{};
  float previous = 0.f;
  for (int v = 1; v < 256; ++v) {
    const float t = std::min(255.f, std::atan(static_cast<float>(v) / 255.f * k) * 162.33803f);
    // No entry rises more than 4 above the one before, which limits the gain in the shadows: with
    // a mean of 100 the curve asks for about 5.7 and 11.5 at levels 1 and 2, but the table gets 4
    // and 8.
    const int next = static_cast<int>(previous + std::min(4.f, t - previous));
    table[v] = static_cast<uint8_t>(std::clamp(next, 0, 255));
    previous = static_cast<float>(table[v]);
  }
  cv::LUT(grey, cv::Mat(1, 256, CV_8UC1, table.data()), curveImage);
}

void SyntheticBracketFusion::makeDetailImage() {
  cv::Mat q;
  SelfGuidedFilter(grey, 21, 0.01, q);
  q.convertTo(base, CV_8U, 255.0);
  detailImage.create(grey.size(), CV_8UC1);
  const size_t n = grey.total();
  const uint8_t* g = grey.ptr<uint8_t>();
  const uint8_t* b = base.ptr<uint8_t>();
  uint8_t* d = detailImage.ptr<uint8_t>();
  for (size_t p = 0; p < n; ++p) d[p] = contrastTable[b[p]][g[p]];
}

void SyntheticBracketFusion::prepareImages() {
  makeCurveImage();
  makeDetailImage();
}

void SyntheticBracketFusion::makeColourRatio() {
  cv::resize(grey, greyFull, source.size(), 0, 0, cv::INTER_LINEAR);
  colourRatio.create(source.size(), CV_32FC3);
  const size_t n = source.total();
  const uint8_t* s = source.ptr<uint8_t>();
  const uint8_t* g = greyFull.ptr<uint8_t>();
  float* r = colourRatio.ptr<float>();
  const float offset = ratioOffset;
  isp::ParallelFor(static_cast<int64_t>(n), [&](int64_t begin, int64_t end) {
    for (int64_t p = begin; p < end; ++p) {
      // composeOutput adds the same offset before multiplying, so a fused grey equal to this grey
      // gives back the source colour, up to truncation.
      const float d = static_cast<float>(g[p]) + offset;
      for (int c = 0; c < 3; ++c) r[p * 3 + c] = static_cast<float>(s[p * 3 + c]) / d;
    }
  });
}

void SyntheticBracketFusion::makeFusionWeights() {
  greyWeight.create(grey.size(), CV_32FC1);
  curveWeight.create(grey.size(), CV_32FC1);
  detailWeight.create(grey.size(), CV_32FC1);
  const size_t n = grey.total();
  const uint8_t* g = grey.ptr<uint8_t>();
  const uint8_t* cu = curveImage.ptr<uint8_t>();
  const uint8_t* de = detailImage.ptr<uint8_t>();
  float* wg = greyWeight.ptr<float>();
  float* wc = curveWeight.ptr<float>();
  float* wd = detailWeight.ptr<float>();
  for (size_t p = 0; p < n; ++p) {
    const float a = greyWeightTable[g[p]], b = exposureWeightTable[cu[p]], c = exposureWeightTable[de[p]];
    // Floor for pixels that all three tables rate near 0; their weights then sum to less than 1.
    const float s = std::max(a + b + c, 0.005f);
    wg[p] = a / s;
    wc[p] = b / s;
    wd[p] = c / s;
  }
}

void SyntheticBracketFusion::fuseImages() {
  boxFilter.Run({grey, curveImage, detailImage}, {greyWeight, curveWeight, detailWeight}, fused);
}

void SyntheticBracketFusion::blendDetail() {
  cv::Mat detail;
  detailImage.convertTo(detail, CV_32F);
  cv::addWeighted(detail, detailBlend, fused, 1.f - detailBlend, 0.0, fused);
}

void SyntheticBracketFusion::composeOutput(cv::Mat& output) {
  output.create(colourRatio.size(), CV_8UC3);
  const int R = colourRatio.rows, C = colourRatio.cols;
  const int band = (R + 7) / 8;
  const float offset = ratioOffset;
  isp::ParallelFor(8, [&](int64_t first, int64_t last) {
    for (int64_t t = first; t < last; ++t) {
      const int y0 = static_cast<int>(t) * band, y1 = std::min(R, y0 + band);
      for (int y = y0; y < y1; ++y) {
        const float* f = fusedFull.ptr<float>(y);
        const float* r = colourRatio.ptr<float>(y);
        uint8_t* o = output.ptr<uint8_t>(y);
        for (int x = 0; x < C; ++x) {
          for (int c = 0; c < 3; ++c) {
            const int v = static_cast<int>((offset + f[x]) * r[x * 3 + c]);
            o[x * 3 + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
          }
        }
      }
    }
  });
}

void SyntheticBracketFusion::process(const cv::Mat& input, cv::Mat& output) {
  if (input.empty() || input.total() == 0 || input.type() != CV_8UC3) {
    std::cout << "error input,image must be 3 channel and 8 bit image!" << std::endl;
    return;
  }
  // A deep copy, so input and output may be the same Mat.
  source = input.clone();
  // Scales the longer side to 480, up as well as down: 6000 x 3000 becomes 480 x 240.
  const float s = 480.f / static_cast<float>(std::max(source.rows, source.cols));
  cv::resize(source, reduced, cv::Size(), s, s, cv::INTER_AREA);
  cv::cvtColor(reduced, grey, cv::COLOR_BGR2GRAY);
  makeCurveImage();
  makeDetailImage();
  makeColourRatio();
  makeFusionWeights();
  fuseImages();
  if (detailBlend != 0.f) blendDetail();
  cv::resize(fused, fusedFull, source.size(), 0, 0, cv::INTER_LINEAR);
  composeOutput(output);
}

}  // namespace rir
