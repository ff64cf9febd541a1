// Fisheye luminance compensation of the CPU template blender.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"
#include "llog/llog.h"
#include "maps/row_bands.h"

namespace cor {

namespace {

// Entries from 87 (lens 0) and 88 (lens 1) on; the entries before lie between
// 0.946 and 0.998, below the lower clamp of 1.0, so their exact values never
// reach a gain.
constexpr float kBelowUnity = 0.998f;
constexpr float kLens0Tail[] = {0.997186005f, 1.00049686f, 1.00386524f, 1.00704145f, 1.01079857f,
                                1.01534653f,  1.02031362f, 1.02500176f, 1.03118956f, 1.0392673f,
                                1.04784203f,  1.05790746f, 1.07073748f, 1.08617043f, 1.10532844f};
constexpr float kLens1Tail[] = {0.996551037f, 1.00011575f, 1.00365818f, 1.00667489f,
                                1.00969052f,  1.01447117f, 1.02008593f, 1.02669597f,
                                1.03382254f,  1.04214084f, 1.05276406f, 1.06419182f,
                                1.07951987f,  1.10443401f};
constexpr int kTableSize = 102;

std::vector<float> makeTable(const float* tail, int tailSize) {
  std::vector<float> t(kTableSize, kBelowUnity);
  std::copy(tail, tail + tailSize, t.end() - tailSize);
  return t;
}

}  // namespace

const std::vector<float>& radialGainTable(int lens) {
  static const std::vector<float> tables[2] = {
      makeTable(kLens0Tail, static_cast<int>(std::size(kLens0Tail))),
      makeTable(kLens1Tail, static_cast<int>(std::size(kLens1Tail)))};
  return tables[lens == 0 ? 0 : 1];
}

void sampleGainIntoFisheye(const cv::Mat& gainBlock, const cv::Mat& smallMap, cv::Mat& outHalf) {
  const float ratio = static_cast<float>(smallMap.cols) / static_cast<float>(outHalf.cols);
  const auto mapView = bilinear::viewOf<float>(smallMap, 2);
  const auto gainView = bilinear::viewOf<float>(gainBlock, 3);
  using bilinear::Border;
  using bilinear::Coords;
  for (int i = 0; i < outHalf.rows; ++i) {
    float* o = outHalf.ptr<float>(i);
    for (int j = 0; j < outHalf.cols; ++j) {
      float q[2], g[3];
      bilinearSample<float, 2, Border::Clamp, Border::Clamp, Coords::Pixel>(
          mapView, static_cast<float>(j) * ratio, static_cast<float>(i) * ratio, q, 2);
      tsample::grid<float, 3>(gainView, q[0], q[1], g, 3);
      o[j] = g[0];
    }
  }
}

void TemplateBlenderImpl::calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int width,
                                                            int h) {
  if (image.kind() != cv::_InputArray::MAT || lensTypes.empty() || h < 1) return;
  cv::Mat& out = image.getMatRef();
  if (lensTypes[0] == 27) {
    if (gainMap.empty() || coarseLensMaps.empty() || lensRects.size() < 2) {
      LLOG(INFO) << "cor::TemplateBlenderImpl::calcFisheyeLuminaceCompensateAlpha"
                 << " no gain map: the blender is not set up for lens type 27";
      return;
    }
    luminanceGainFromGainMap(out, width, h);
  } else if (lensTypes[0] == 39) {
    if (lensImageWidths.empty() || lensImageHeights.empty() || lensCenterX.size() < 2 ||
        lensCenterY.size() < 2 || lensRadius.size() < 2 || lensImageWidths[0] < 2 ||
        lensImageHeights[0] < 1) {
      LLOG(INFO) << "cor::TemplateBlenderImpl::calcFisheyeLuminaceCompensateAlpha"
                 << " no two lens circles";
      return;
    }
    luminanceGainFromTables(out, width, h);
  }
}

void TemplateBlenderImpl::luminanceGainFromGainMap(cv::Mat& out, int, int h) {
  if (out.rows != h || out.cols != 2 * h || out.type() != CV_32FC1) out.create(h, 2 * h, CV_32FC1);
  const int half = coarseLensMaps.rows / 2;
  for (int lens = 0; lens < 2; ++lens) {
    cv::Mat outHalf = out(cv::Rect(lens * h, 0, h, h));
    sampleGainIntoFisheye(gainMap(lensRects[lens]),
                          coarseLensMaps(cv::Rect(0, lens * half, coarseLensMaps.cols, half)),
                          outHalf);
  }
  gainMap.setTo(cv::Scalar::all(1.0));
}

void TemplateBlenderImpl::luminanceGainFromTables(cv::Mat& out, int, int h) {
  out = cv::Mat::ones(lensImageHeights[0], lensImageWidths[0], CV_32FC1);
  const int half = lensImageWidths[0] / 2;
  cv::Mat left = out(cv::Rect(0, 0, half, out.rows));
  cv::Mat right = out(cv::Rect(half, 0, half, out.rows));
  applyRadialGainTable(radialGainTable(0), left, 100, lensCenterX[0], lensCenterY[0],
                       lensRadius[0], 4);
  applyRadialGainTable(radialGainTable(1), right, 100, lensCenterX[1] - static_cast<float>(half),
                       lensCenterY[1], lensRadius[1], 4);
  cv::resize(out, out, cv::Size(2 * h, h), 0, 0, cv::INTER_LINEAR);
}

void TemplateBlenderImpl::applyRadialGainTable(const std::vector<float>& table, cv::Mat& block,
                                               int scaleBase, float centreX, float centreY,
                                               float radius, int bandCount) {
  const float scale = static_cast<float>(scaleBase) / radius;
  const float last = static_cast<float>(table.size()) - 1.0f;
  runRowBandsOnPool(*threadPool, RowSplit::Ceiling, bandCount, block.rows,
                    [&](int first, int end) {
                      for (int i = first; i < end; ++i) {
                        float* row = block.ptr<float>(i);
                        const float dy = static_cast<float>(i) - centreY;
                        for (int j = 0; j < block.cols; ++j) {
                          const float dx = static_cast<float>(j) - centreX;
                          const float d = std::sqrt(dy * dy + dx * dx) * scale;
                          if (!(d < last)) continue;
                          const int n = static_cast<int>(d);
                          const float g = (static_cast<float>(n + 1) - d) * table[n] +
                                          (d - static_cast<float>(n)) * table[n + 1];
                          row[j] = std::min(1.5f, std::max(1.0f, g));
                        }
                      }
                    });
}

}  // namespace cor
