// Fisheye luminance compensation of the CPU template blender.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/seam_maps.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"
#include "llog/llog.h"

namespace cor {

// Fills one lens's square of the output in two lookups: the small lens map gives the template
// point of each pixel, and the gain block is then read at that point. The caller must have
// allocated outHalf as single-channel float, since rows are written through raw pointers.
void sampleGainIntoFisheye(const cv::Mat& gainBlock, const cv::Mat& smallMap, cv::Mat& outHalf) {
  // One ratio serves both axes, so the map must have the output's proportions. With 64 map columns
  // for 512 output columns it is 0.125, and pixel 100 reads map position 12.5.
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
      // Only the first of the three interpolated gain channels is kept.
      o[j] = g[0];
    }
  }
}

// Picks the gain source by the first lens type. Types other than 27 and 39 leave the image
// untouched, and the result is 2h by h.
void TemplateBlenderImpl::calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int width,
                                                            int h) {
  // getMatRef below is valid only for an argument that wraps a cv::Mat, so other kinds return
  // first.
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
  // The two lenses' maps are stacked vertically, the first lens in the upper half.
  const int half = coarseLensMaps.rows / 2;
  for (int lens = 0; lens < 2; ++lens) {
    // This header shares out's pixels, so sampling into it fills columns 0 to h-1, then h to 2h-1.
    cv::Mat outHalf = out(cv::Rect(lens * h, 0, h, h));
    sampleGainIntoFisheye(gainMap(lensRects[lens]),
                          coarseLensMaps(cv::Rect(0, lens * half, coarseLensMaps.cols, half)),
                          outHalf);
  }
  // The gains are used up here, after both lenses have read them: another call before new gains
  // arrive yields 1.0 everywhere.
  gainMap.setTo(cv::Scalar::all(1.0));
}

void TemplateBlenderImpl::luminanceGainFromTables(cv::Mat& out, int, int h) {
  // Work starts from a neutral gain at lens image size, because the circle centres are given in
  // that image's pixels.
  out = cv::Mat::ones(lensImageHeights[0], lensImageWidths[0], CV_32FC1);
  const int half = lensImageWidths[0] / 2;
  cv::Mat left = out(cv::Rect(0, 0, half, out.rows));
  cv::Mat right = out(cv::Rect(half, 0, half, out.rows));
  // The radial tables of lens type 39 are the seamless blender's (102 entries).
  static const std::vector<float> tables[2] = {
      std::vector<float>(radialGainTable(0), radialGainTable(0) + 102),
      std::vector<float>(radialGainTable(1), radialGainTable(1) + 102)};
  applyRadialGainTable(tables[0], left, 100, lensCenterX[0], lensCenterY[0], lensRadius[0], 4);
  // The right block counts columns from its own edge: at width 5760, a centre at 4320 becomes
  // 1440.
  applyRadialGainTable(tables[1], right, 100, lensCenterX[1] - static_cast<float>(half),
                       lensCenterY[1], lensRadius[1], 4);
  // Resizing comes last, as left and right still refer to the full-size pixels.
  cv::resize(out, out, cv::Size(2 * h, h), 0, 0, cv::INTER_LINEAR);
}

void TemplateBlenderImpl::applyRadialGainTable(const std::vector<float>& table, cv::Mat& block,
                                               int scaleBase, float centreX, float centreY,
                                               float radius, int bandCount) {
  // The callee gets a bare pointer without a length, so a short table is refused here and the
  // block keeps its values.
  if (table.size() < 102) return;
  calcRadialColorGain(table.data(), block, static_cast<float>(scaleBase), centreX, centreY, radius,
                      *threadPool, bandCount);
}

}  // namespace cor
