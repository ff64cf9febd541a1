// Template blender: direction map, lens maps and the further map operations.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "Source/LensTables.h"
#include "CameraModel/QuarticSolver.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"
#include "maps/sphere_maps.h"
#include "maps/remap_core.h"
#include "maps/rotation.h"
#include "maps/row_bands.h"

namespace cor {

namespace {
// Builds the coordinate maps that link lens images and the panorama template, and resamples images
// through them. buildMaps sets directionMap and stacks one template-sized block per lens in
// lensMaps, with lensRects marking the blocks; convertFisheye2SphereMap_4KTo57K and warpLensImages
// work on that result, so buildMaps has to run before them. The opposite map, from a lens
// half-image to template pixels, undoes the same lensRotation and solves the lens polynomial for
// each pixel.
constexpr float kTwoPi = 6.2831855f;
}  // namespace

// Starts from the identity and applies Y, Z, X and then the optional half turn about Z. Rotations
// do not commute, so the order is part of the result, and computeSeamFrame and both map directions
// depend on it.
std::array<float, 9> TemplateBlenderImpl::lensRotation(int lens, bool halfTurn) const {
  std::array<float, 9> R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  rotateY(lensEuler1[lens] + 90.0f, R.data());
  rotateZ(lensEuler2[lens], R.data());
  rotateX(lensEuler0[lens], R.data());
  if (halfTurn) rotateZ(180.0f, R.data());
  return R;
}

void TemplateBlenderImpl::buildMaps(int mode) {
  const int W = templateWidth, H = templateHeight;
  directionMap = DirectionGrid(W, H);
  // Not cleared first: every lens's block is written whole below, in bands on
  // the direction pool (its pages first touched there, side by side).
  lensMaps = cv::Mat(lensCount * H, W, CV_32FC2);
  lensRects.clear();
  for (int i = 0; i < lensCount; ++i) lensRects.emplace_back(0, i * H, W, H);
  // One pool task per lens (a band of one "row" each).
  runRowBandsOnPool(*threadPool, RowSplit::Ceiling, lensCount, lensCount, [&](int first, int end) {
    for (int i = first; i < std::min(end, lensCount); ++i) {
      // One lens gets the half turn: lens 0 in mode 0, lens 1 in the other modes.
      const bool front = mode == 0 ? i == 0 : i == 1;
      const std::array<float, 9> R = lensRotation(i, front);
      // Rm wraps the memory of R without copying, so R has to live until the map call returns.
      const cv::Mat Rm(3, 3, CV_32F, const_cast<float*>(R.data()));
      cv::Mat block = lensMaps(lensRects[i]);
      buildSphereMapFromDirections(block, directionMap, lensCenterX[i], lensCenterY[i],
                                   lensRadius[i], lensTypes[i], lensImageWidths[i],
                                   lensImageHeights[i], W, H, Rm);
      // One band, as this already runs inside a pool task.
      if (offsetSubtype == 5 && i == 0) flipLeftMap(block, 1);
    }
  });
}

// Mirrors x within the left half of a normalized image: 0.1 becomes 0.4 and 0.5 becomes 0. The y
// values stay.
void TemplateBlenderImpl::flipLeftMap(cv::Mat& block, int bandCount) {
  const int rows = std::min(block.rows, templateHeight);
  const int cols = std::min(block.cols, templateWidth);
  runRowBandsOnPool(*threadPool, RowSplit::Ceiling, bandCount, rows, [&](int first, int end) {
    for (int i = first; i < std::min(end, rows); ++i) {
      float* e = block.ptr<float>(i);
      for (int j = 0; j < cols; ++j) e[2 * j] = 0.5f - e[2 * j];
    }
  });
}

// Rescales x in place from a side-by-side image to one image per lens. The upper half of the rows
// doubles x (0.2 becomes 0.4), the lower half maps 0.5 to 1 onto 0 to 1 (0.75 becomes 0.5). A
// second call would scale again.
void TemplateBlenderImpl::convertFisheye2SphereMap_4KTo57K() {
  const int R = lensMaps.rows, C = lensMaps.cols;
  auto pass = [this, C](int first, int end, bool unfold) {
    for (int i = first; i < end; ++i) {
      float* e = lensMaps.ptr<float>(i);
      for (int j = 0; j < C; ++j) {
        float& x = e[2 * j];
        // An x of zero or less stays as it is.
        if (x > 0.0f) x = unfold ? (x - 0.5f) * 2.0f : x * 2.0f;
      }
    }
  };
  // With two lenses R / 2 is the border between their blocks, so the tasks touch separate rows.
  auto a = threadPool->enqueue(pass, 0, R / 2, false);
  auto b = threadPool->enqueue(pass, R / 2, R, true);
  a.get();
  b.get();
}

// Runs the lens model backwards: pixel to radius, radius to angle, angle to direction, direction
// to template pixel. Pixels outside the image circle or the field of view get -1 in both channels.
void TemplateBlenderImpl::buildFisheyeToTemplateMap(cv::Mat& out, float fovLimit, int columns,
                                                    int rows, int lens) {
  // A limit of -1 selects the lens's own field of view; a larger limit than that is cut down to
  // it.
  if (fovLimit == -1.0f) fovLimit = lensFov[lens];
  const float limit = std::min(fovLimit, lensFov[lens]) * static_cast<float>(M_PI / 180.0);
  if (out.rows != rows || out.cols != columns || out.type() != CV_32FC2) {
    out = cv::Mat::zeros(rows, columns, CV_32FC2);
  }
  // M = transpose of the lens rotation (lens 0 with the half turn).
  const std::array<float, 9> R = lensRotation(lens, lens == 0);
  const float M[9] = {R[0], R[3], R[6], R[1], R[4], R[7], R[2], R[5], R[8]};
  const int half = lensImageWidths[lens] / 2;
  const int height = lensImageHeights[lens];
  float cx = lensCenterX[lens];
  // The centre of lens 1 is given in the full side-by-side image, while px counts from the start
  // of its half.
  if (lens == 1) cx -= static_cast<float>(half);
  const float cy = lensCenterY[lens];
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensTypes[lens]);
  const double h = lensFov[lens] * 0.5;
  // The polynomial takes degrees; rEdge is its value at half the field of view.
  const double rEdge = c[0] + c[1] * h + c[2] * h * h + c[3] * h * h * h + c[4] * h * h * h * h;
  const double K = orxrender::ResolveLensFovDegrees(lensTypes[lens]);
  const float radius = lensRadius[lens];
  const int W = templateWidth, H = templateHeight;
  for (int i = 0; i < rows; ++i) {
    float* e = out.ptr<float>(i);
    for (int j = 0; j < columns; ++j, e += 2) {
      // Multiplying before the integer division keeps the scale: row 1 of 100 over a height of 250
      // gives 2.
      const float py = static_cast<float>(i * height / rows);
      const float px = static_cast<float>(j * half / columns);
      const float dx = px - cx, dy = py - cy;
      const float g = std::sqrt(dx * dx + dy * dy);
      if (g > radius) {
        e[0] = e[1] = -1.0f;
        continue;
      }
      // Scales pixels to polynomial units, so that g equal to radius gives rEdge, whose root is
      // half the field of view.
      const double r = g * rEdge / radius;
      const double t = orxrender::SolveQuarticEquation({c[0] - r, c[1], c[2], c[3], c[4]}, 0.0,
                                                       K * 0.5);
      const float theta = static_cast<float>(t * M_PI / 180.0);
      if (theta >= limit * 0.5f) {
        e[0] = e[1] = -1.0f;
        continue;
      }
      const float phi = std::atan2(dy, dx);
      const float d[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                          std::cos(theta)};
      const float v[3] = {M[0] * d[0] + M[1] * d[1] + M[2] * d[2],
                          M[3] * d[0] + M[4] * d[1] + M[5] * d[2],
                          M[6] * d[0] + M[7] * d[1] + M[8] * d[2]};
      const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const float polar = std::acos(v[2] / n);
      float az = std::atan2(v[1] / n, v[0] / n);
      if (az < 0.0f) az += kTwoPi;
      float u = (kTwoPi - az) / static_cast<float>(M_PI) * 0.5f;
      // Lens 0 spans the wrap at column 0. Shifting its small u keeps its columns continuous: 0.25
      // becomes 1.25, so x can exceed W.
      if (lens == 0 && u < 0.5f) u += 1.0f;
      e[0] = static_cast<float>(W) * u;
      e[1] = static_cast<float>(H - 1) * polar / static_cast<float>(M_PI);
    }
  }
}

// Makes a feathered mask for each of the first two lenses: a filled circle whose edge fades in
// over 15 pixels.
void TemplateBlenderImpl::buildFisheyeMasks() {
  if (lensCount < 2) return;
  if (fisheyeMasks.empty()) fisheyeMasks.resize(2);
  const int half = lensImageWidths[0] / 2;
  for (int i = 0; i < 2; ++i) {
    cv::Mat m = cv::Mat::zeros(lensImageHeights[i], lensImageWidths[i] / 2, CV_8U);
    float cx = lensCenterX[i];
    // The centre is shifted only if it lies past the half, so one already relative to the half
    // also works.
    if (i == 1 && cx > static_cast<float>(half)) cx -= static_cast<float>(half);
    cv::circle(m, cv::Point(static_cast<int>(cx), static_cast<int>(lensCenterY[i])),
               static_cast<int>(lensRadius[i] + 1.0f), cv::Scalar(255), cv::FILLED, cv::LINE_8);
    if (lensTypes[0] == 33) {
      const float f = lensCenterY[i] - lensRadius[i] * 0.97f;
      for (int y = 0; y < m.rows; ++y) {
        unsigned char* row = m.ptr<unsigned char>(y);
        for (int k = 0; k < std::min(half, m.cols); ++k) {
          const float dk = static_cast<float>(k) - cx;
          // Cuts the top along a parabola. With a centre row and radius of 1000, f is 30, and 500
          // columns off centre the cut reaches row 135.
          if (static_cast<float>(y) < dk * dk * 0.00042f + f) row[k] = 0;
        }
      }
    }
    cv::Mat dist;
    cv::distanceTransform(m, dist, cv::DIST_L2, 3, CV_32F);
    dist *= 1.0 / 15.0;
    // After the scaling, 6 pixels from the edge gives 0.4; from 15 pixels inward the value stays
    // 1.
    cv::threshold(dist, dist, 1.0, 1.0, cv::THRESH_TRUNC);
    fisheyeMasks[i] = dist;
  }
}

void remapByMap(const cv::Mat& source, cv::Mat& destination, const cv::Mat& map, int borderMode,
                int coordinateForm, int bandCount) {
  constexpr auto S = bilinear::Sum::TopRightFirst;
  // The destination has to be allocated by the caller, since its size sets the output size. On a
  // wrong type it is left untouched.
  if (source.type() != CV_8UC3 || destination.type() != CV_8UC3 || map.type() != CV_32FC2 ||
      map.empty()) {
    return;
  }
  const remapcore::MapReader<S> reader(map, destination.rows, destination.cols);
  const auto view = bilinear::viewOf<uint8_t>(source, 3);
  // Both settings are packed into one index, so a border mode of 4 or more would read as the next
  // coordinate form.
  bilinear::dispatchSamplerMode<uint8_t, uint8_t, S>(
      borderMode + 4 * coordinateForm, [&](auto sampler) {
        runRowBands(RowBandWay::Pool, RowSplit::Ceiling, bandCount, destination.rows,
                    [&](int first, int end) {
                      remapcore::remapRows<decltype(sampler), S, 3>(view, destination, reader,
                                                                    first, end, 3, 3);
                    });
      });
}

// Stores the polar angle, 0 to pi down the rows, and the azimuth, falling from 2 pi at column 0 to
// 2 pi / W at the last column. sampleAngleMap handles the jump between those two columns.
void TemplateBlenderImpl::buildAngleMap(cv::Mat& out) {
  const int W = templateWidth, H = templateHeight;
  runRowBandsOnPool(*threadPool, RowSplit::Ceiling, 8, std::min(H, out.rows),
                    [&](int first, int end) {
                      for (int i = first; i < end; ++i) {
                        float* e = out.ptr<float>(i);
                        const float theta = static_cast<float>(i * M_PI / (H - 1));
                        for (int j = 0; j < std::min(W, out.cols); ++j) {
                          e[2 * j] = theta;
                          e[2 * j + 1] =
                              kTwoPi - static_cast<float>(j) * kTwoPi / static_cast<float>(W);
                        }
                      }
                    });
}

void TemplateBlenderImpl::flipMapTopBottom(cv::Mat& map) {
  for (int i = 0; i < map.rows; ++i) {
    float* e = map.ptr<float>(i);
    // Only the stored y is mirrored (0.2 becomes 0.8); the rows stay in place.
    for (int j = 0; j < map.cols; ++j) e[2 * j + 1] = 1.0f - e[2 * j + 1];
  }
}

void TemplateBlenderImpl::warpLensImages(const std::vector<cv::Mat>& images, cv::Mat& out0,
                                         cv::Mat& out1) {
  if (images.size() < 2 || lensRects.size() < 2 || lensMaps.empty()) return;
  // Testing out0 decides for both outputs, so an existing out1 is replaced as well.
  if (out0.empty()) {
    out0 = cv::Mat::zeros(500, 1000, CV_8UC3);
    out1 = cv::Mat::zeros(500, 1000, CV_8UC3);
  }
  remapByMap(images[0], out0, lensMaps(lensRects[0]), 0, 1, 8);
  remapByMap(images[1], out1, lensMaps(lensRects[1]), 0, 1, 8);
  const cv::Size t(templateWidth, templateHeight);
  for (cv::Mat* o : {&out0, &out1}) {
    cv::Mat r;
    // A small template is first brought to four times its size, so the area filter averages 4 by 4
    // blocks: 200 by 100 goes through 800 by 400, while 250 by 125 is reduced directly.
    if (4 * templateWidth < 1000 || 4 * templateHeight < 500) {
      cv::Mat big;
      cv::resize(*o, big, cv::Size(4 * templateWidth, 4 * templateHeight), 0, 0,
                 cv::INTER_NEAREST);
      cv::resize(big, r, t, 0, 0, cv::INTER_AREA);
    } else {
      cv::resize(*o, r, t, 0, 0, cv::INTER_AREA);
    }
    *o = r;
  }
}

}  // namespace cor
