/*
 * Measures how the two lenses differ near their seam and turns the difference into gain maps, tone
 * curves or a corrected frame. In the panorama way the sphere map yields rotMap, through which
 * alphas and lens maps are resampled, so it has to be set before them. Each frame is then rotated,
 * transposed so that a seam position is a row, averaged in sliding windows and turned into gains
 * that are rotated back. The lens gains are views into one stack, so writing a lens's part fills
 * the stack. The frame way works in place on the band maps and fall-off table that init prepares.
 */
#include "ColorAdjustment/ColorAdjustment.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ColorAdjustment/BilinearRemap.h"
#include "TemplateBlender/lens_gains.h"
#include "llog/llog.h"
#include "maps/rotation.h"
#include "maps/row_bands.h"

namespace cor {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265358979f;

// Runs body(k) for k = 0..count − 1, one dedicated thread each.
template <class Body>
void perLens(int count, Body&& body) {
  runRowBandsOnThreads(RowSplit::Ceiling, count, count, [&](int first, int end) {
    for (int k = first; k < end; ++k) body(k);
  });
}

cv::Mat rotationY(float degrees) {
  cv::Mat R = cv::Mat::eye(3, 3, CV_32FC1);
  rotateY(degrees, R.ptr<float>());
  return R;
}

}  // namespace

// ---------------------------------------------------------------- set-up

void ColorAdjustment::setLensGeometry(const LensOffset& offset) {
  offset.GetCenterAndRadius(centersX, centersY, radii);
  offset.GetImageSizes(offsetWidths, offsetHeights);
}

void ColorAdjustment::setSphereMap(const cv::Mat& sphere) {
  panoWidth = sphere.cols;
  panoHeight = sphere.rows;
  sphereMap = sphere;
  // buildRotationMap prefers the grid whenever it is not empty, so an old grid left here would win
  // over the new matrix.
  sphereGrid = DirectionGrid();
  buildRotationMaps();
}

void ColorAdjustment::setSphereMap(const DirectionGrid& sphere) {
  panoWidth = sphere.cols();
  panoHeight = sphere.rows();
  sphereMap.release();
  sphereGrid = sphere;
  buildRotationMaps();
}

void ColorAdjustment::buildRotationMaps() {
  const auto build = [&](cv::Mat& map, float degrees) {
    if (map.rows != panoHeight || map.cols != panoWidth || map.type() != CV_32FC2) {
      map.create(panoHeight, panoWidth, CV_32FC2);
    }
    buildRotationMap(map, rotationY(degrees), 8);
  };
  // The two turns undo each other: rotMap takes panorama data into the rotated frame, rotMapBack
  // brings the finished gains home.
  build(rotMap, 90.0f);
  build(rotMapBack, -90.0f);
}

void ColorAdjustment::buildRotationMap(cv::Mat& map, const cv::Mat& rotation, int threads) const {
  float r[9];
  for (int i = 0; i < 9; ++i) r[i] = rotation.at<float>(i / 3, i % 3);
  const int W = map.cols, H = map.rows;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H - 1);
  runRowBandsOnThreads(RowSplit::Ceiling, threads, H, [&](int first, int end) {
    // Each band builds its own row reader, so no reader is shared between threads.
    DirectionRows directionRows = sphereGrid.empty() ? DirectionRows(sphereMap)
                                                     : DirectionRows(sphereGrid);
    for (int i = first; i < end; ++i) {
      const cv::Vec3f* v = reinterpret_cast<const cv::Vec3f*>(directionRows(i));
      cv::Vec2f* out = map.ptr<cv::Vec2f>(i);
      for (int j = 0; j < W; ++j) {
        const float x = v[j][0], y = v[j][1], z = v[j][2];
        const float a = r[0] * x + r[1] * y + r[2] * z;
        const float b = r[3] * x + r[4] * y + r[5] * z;
        const float c = r[6] * x + r[7] * y + r[8] * z;
        const float g = std::sqrt(a * a + b * b + c * c);
        // atan2 gives -π..π; adding a turn before fmod moves it to 0..2π. A longitude of -π/2
        // becomes 3π/2 and lands in column W/4. Longitude 0 lands in column W, one past the last,
        // so x runs over (0, W].
        const float lambda = std::fmod(std::atan2(b / g, a / g) + kTwoPi, kTwoPi);
        // Rounding may push |c| / g just past 1, where acos has no value.
        const float cz = std::clamp(c / g, -1.0f, 1.0f);
        out[j] = cv::Vec2f((kTwoPi - lambda) / kTwoPi * fw, std::acos(cz) / kPi * fh);
      }
    }
  });
}

void ColorAdjustment::getMaskFromAlpha(const cv::Mat& alpha, cv::Mat& mask, int threads) {
  // A mask that already has the right size is written in place. setAlphaMaps relies on this when
  // it passes a view into its mask stack.
  if (mask.size() != alpha.size()) mask = cv::Mat::zeros(alpha.size(), CV_8UC1);
  runRowBandsOnThreads(RowSplit::Ceiling, threads, alpha.rows, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      const float* a = alpha.ptr<float>(i);
      uint8_t* m = mask.ptr<uint8_t>(i);
      for (int j = 0; j < alpha.cols; ++j) m[j] = a[j] > 0.0f ? 255 : 0;
    }
  });
}

void ColorAdjustment::setAlphaMaps(const std::vector<cv::Mat>& alphas) {
  const int n = static_cast<int>(alphas.size());
  // Fresh lists drop the views of an earlier set-up. With no alphas they stay empty, which
  // readyFor reports as not ready.
  rotatedAlphas.assign(n, cv::Mat());
  lensMasks.assign(n, cv::Mat());
  lensGains.assign(n, cv::Mat());
  if (n == 0) return;
  const int H = alphas[0].rows, W = alphas[0].cols;
  stackedGains = cv::Mat::zeros(n * H, W, CV_32FC3);
  cv::Mat maskStack = cv::Mat::zeros(n * H, W, CV_8UC1);
  perLens(n, [&](int k) {
    rotatedAlphas[k] = cv::Mat::zeros(alphas[k].size(), CV_32FC1);
    // Reads rotMap, so the sphere map has to be set first; the mask is then taken from the rotated
    // alpha, not from the input.
    pooledRemap<cv::Vec<float, 1>>(alphas[k], rotatedAlphas[k], rotMap, 2, 0, 8);
    cv::Mat view = maskStack.rowRange(k * H, (k + 1) * H);
    getMaskFromAlpha(rotatedAlphas[k], view, 8);
    lensMasks[k] = view;
    // A view, not a copy: gains written for lens k appear in stackedGains at rows k·H onward.
    lensGains[k] = stackedGains.rowRange(k * H, (k + 1) * H);
  });
  // The 8-bit product saturates, so 255 · 255 stays 255 and a 0 on either side gives 0: the result
  // is the intersection of both masks.
  if (lensMasks.size() == 2) cv::multiply(lensMasks[0], lensMasks[1], overlapMask);
}

void ColorAdjustment::setFisheyeMaps(const std::vector<cv::Mat>& maps) {
  if (&maps != &inputMaps) inputMaps = maps;
  const int n = static_cast<int>(inputMaps.size());
  rotatedMaps.assign(n, cv::Mat());
  perLens(n, [&](int k) {
    cv::Mat rotated = cv::Mat::zeros(inputMaps[k].size(), inputMaps[k].type());
    pooledRemap<cv::Vec2f>(inputMaps[k], rotated, rotMap, 2, 0, 8);
    rotatedMaps[k] = rotated;
  });
}

void ColorAdjustment::setRadialCompensation(bool on) {
  compensateOn = on;
  if (!on) return;
  // Two lenses with circles and image sizes, and their panorama maps.
  const auto has2 = [](const auto& list) { return list.size() >= 2; };
  if (!has2(centersX) || !has2(centersY) || !has2(radii) || offsetWidths.empty() ||
      offsetHeights.empty() || !has2(inputMaps)) {
    // compensateOn is already set here. computeGainMaps applies the factors only when
    // compensateMap has the size of the gain stack, so an empty map has no effect.
    return;
  }
  const int H = panoHeight, W = panoWidth;
  for (int k = 0; k < 2; ++k) {
    if (inputMaps[k].rows < H || inputMaps[k].cols < W || inputMaps[k].type() != CV_32FC2) return;
  }
  compensateMap = cv::Mat::ones(2 * H, W, CV_32FC1);
  const float w = static_cast<float>(offsetWidths[0]), h = static_cast<float>(offsetHeights[0]);
  const float edge = 0.9f;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < H; ++i) {
      const cv::Vec2f* p = inputMaps[k].ptr<cv::Vec2f>(i);
      float* f = compensateMap.ptr<float>(k * H + i);
      for (int j = 0; j < W; ++j) {
        // Map entries are fractions of the lens image; scaling by its size puts them in the pixel
        // units of the circle centres.
        const float dx = w * p[j][0] - centersX[k], dy = h * p[j][1] - centersY[k];
        const float r = std::sqrt(dx * dx + dy * dy) / radii[k];
        // Continuous at the edge: r = 0.9 adds nothing, 0.95 gives 1.05, 1.0 gives 1.1, and growth
        // goes on beyond the rim. A NaN position fails the comparison and keeps the factor 1.
        if (r > edge) f[j] = f[j] + r - edge;
      }
    }
  }
  compensateHalves = {compensateMap.rowRange(0, H), compensateMap.rowRange(H, 2 * H)};
}

void ColorAdjustment::getGainImages(std::vector<cv::Mat>& out) const {
  // Copies matrix headers; the images handed out share their pixels with stackedGains.
  if (&out != &lensGains) out = lensGains;
}

// ---------------------------------------------------------------- per frame

void ColorAdjustment::compensate(const std::vector<cv::Mat>& images) {
  if (mode == 1) {
    computeGainMaps(images);
  } else if (mode == 2) {
    computeToneCurves(images);
  }
}

bool ColorAdjustment::readyFor(const std::vector<cv::Mat>& images) const {
  // The second image needs no emptiness test of its own, because it must equal the first in size.
  if (images.size() != 2 || images[0].empty() || images[0].type() != images[1].type() ||
      images[0].size() != images[1].size()) {
    return false;
  }
  if (rotatedMaps.size() != 2 || lensMasks.size() != 2 || lensGains.size() != 2 ||
      overlapMask.empty() || rotMapBack.empty()) {
    return false;
  }
  const cv::Size size = overlapMask.size();
  for (int k = 0; k < 2; ++k) {
    if (rotatedMaps[k].size() != size || rotatedMaps[k].type() != CV_32FC2 ||
        lensMasks[k].size() != size || lensGains[k].size() != size) {
      return false;
    }
  }
  return true;
}

std::vector<cv::Mat> ColorAdjustment::rotateLensImages(const std::vector<cv::Mat>& images) const {
  std::vector<cv::Mat> rotated(2);
  const int type = images[0].type();
  perLens(2, [&](int k) {
    // Starting from zero matters: the masked remap skips pixels outside the overlap, and they have
    // to stay black. Both callers let through only types that have a branch below.
    rotated[k] = cv::Mat::zeros(rotatedMaps[k].size(), type);
    if (type == CV_8UC3) {
      // Coordinate mode 1 goes with the normalised lens maps; the remaps through rotMap and
      // rotMapBack, which hold pixel positions, use 0.
      threadedRemapMasked<cv::Vec3b>(images[k], rotated[k], rotatedMaps[k], overlapMask, 0, 1, 8);
    } else if (type == CV_16UC1) {
      threadedRemapMasked<cv::Vec<uint16_t, 1>>(images[k], rotated[k], rotatedMaps[k],
                                                overlapMask, 0, 1, 8);
    }
  });
  return rotated;
}

void ColorAdjustment::computeGainMaps(const std::vector<cv::Mat>& images) {
  if (!readyFor(images)) return;
  const int type = images[0].type();
  if (type != CV_8UC3 && type != CV_16UC1) {
    // Nothing to compare: leave both lenses as they are.
    for (cv::Mat& g : lensGains) g.setTo(cv::Scalar::all(1.0));
    return;
  }
  const int n = 2;
  const int W = lensMasks[0].cols;
  const std::vector<cv::Mat> rotated = rotateLensImages(images);
  cv::Mat seam0, seam1, seamMask;
  // getWindowMean works on row ranges, so the transpose turns a window of columns along the seam
  // into a run of rows. The mask has to be transposed with the images.
  cv::transpose(rotated[0], seam0);
  cv::transpose(rotated[1], seam1);
  cv::transpose(overlapMask, seamMask);
  cv::Mat means0(W, 1, CV_32FC3), means1(W, 1, CV_32FC3);
  // Half the window: W = 1024 gives 51 / 2 = 25, so position x averages rows x - 25 to x + 24,
  // wrapping at both ends. Below W = 40 it is 0 and the window is empty.
  const int a = (W / 20) / 2;
  const bool wide = type == CV_16UC1;
  const int firstThreshold = wide ? 10000 : 255, margin = wide ? 1000 : 30;
  runRowBandsOnThreads(RowSplit::Ceiling, n, W, [&](int first, int end) {
    for (int x = first; x < end; ++x) {
      cv::Scalar m0, m1;
      getWindowMean(seam0, seam1, seamMask, m0, m1, x - a, x + a, firstThreshold);
      const int t = secondPassThreshold(m0, m1, margin);
      // The second pass overwrites the first means. With 8-bit means of 100 and 120 the limit is
      // 20 + 30 = 50, which drops pairs that differ far more than the lenses do on average.
      getWindowMean(seam0, seam1, seamMask, m0, m1, x - a, x + a, t);
      means0.at<cv::Vec3f>(x) = cv::Vec3f(float(m0[0]), float(m0[1]), float(m0[2]));
      means1.at<cv::Vec3f>(x) = cv::Vec3f(float(m1[0]), float(m1[1]), float(m1[2]));
    }
  });
  rampGains(means0, means1, rampFraction, lensGains[0], lensGains[1], n);
  for (int k = 0; k < n; ++k) {
    // The remap writes into the matrix it would read from, so it needs a copy as its source;
    // otherwise it would sample gains already replaced.
    const cv::Mat rotatedGains = lensGains[k].clone();
    pooledRemap<cv::Vec3f>(rotatedGains, lensGains[k], rotMapBack, 0, 0, 8);
  }
  // Applied after the turn back, because the factors are in panorama coordinates. The size test
  // skips factors built for another panorama size.
  if (compensateOn && compensateMap.rows == stackedGains.rows &&
      compensateMap.cols == stackedGains.cols) {
    for (int r = 0; r < stackedGains.rows; ++r) {
      cv::Vec3f* g = stackedGains.ptr<cv::Vec3f>(r);
      const float* f = compensateMap.ptr<float>(r);
      for (int c = 0; c < stackedGains.cols; ++c) g[c] *= f[c];
    }
  }
}

void ColorAdjustment::computeToneCurves(const std::vector<cv::Mat>& images) {
  // Only 8-bit BGR lens images give tone curves; others keep the curves.
  if (!readyFor(images) || images[0].type() != CV_8UC3) return;
  const std::vector<cv::Mat> rotated = rotateLensImages(images);
  cv::Mat seam0, seam1, seamMask;
  cv::transpose(rotated[0], seam0);
  cv::transpose(rotated[1], seam1);
  cv::transpose(overlapMask, seamMask);
  const int W = seam0.rows;
  const int h = W / 40;
  std::vector<cv::Vec3b> pairs0, pairs1;
  // Runs on one thread because the windows append to the same two lists. Neighbouring windows
  // overlap, so one pixel pair can be collected up to 2h times.
  for (int x = 0; x < W; ++x) {
    cv::Scalar m0, m1;
    getWindowMean(seam0, seam1, seamMask, m0, m1, x - h, x + h, 255);
    const int t = secondPassThreshold(m0, m1, 30);
    collectPairs(seam0, seam1, seamMask, pairs0, pairs1, x - h, x + h, t);
  }
  static_assert(sizeof(cv::Vec3b) == 3, "pairs are read as B, G, R bytes in turn");
  const auto bytes = [](const std::vector<cv::Vec3b>& pairs) {
    // front() on an empty vector is undefined, hence the null start with length 0. Blue, green and
    // red are pooled into one run, so each lens gets a single gain.
    const uint8_t* first = pairs.empty() ? nullptr : pairs.front().val;
    return ByteSamples(first, first + 3 * pairs.size());
  };
  const ByteSamples samples0 = bytes(pairs0), samples1 = bytes(pairs1);
  std::vector<double> gains;
  // Each lens is set against the other: lens 0's samples face lens 1's in the first entry, the
  // reverse in the second.
  estimateLensGains({samples0, samples1}, {samples1, samples0}, gains);
  // Any other number of gains keeps the curves of the previous frame.
  if (gains.size() != 2) return;
  leftCurve = makeGainCurveLut(gains[0]);
  rightCurve = makeGainCurveLut(gains[1]);
}

// ---------------------------------------------------------------- frame way

void ColorAdjustment::adjust(cv::Mat& frame) {
  // init releases the maps when the offset is not usable, and the empty tests then end the call
  // here.
  if (frame.type() != CV_8UC3 || frame.cols != imageWidth || frame.rows != imageHeight ||
      bandMap0.empty() || bandMap1.empty() || falloffTable.size() != frame.size()) {
    return;
  }
  const int64_t start = cv::getTickCount();
  cv::Mat lab;
  cv::cvtColor(frame, lab, cv::COLOR_BGR2Lab);
  std::vector<cv::Mat> planes;
  cv::split(lab, planes);
  cv::Mat& L = planes[0];
  // The fall-off is evened out before the bands are sampled, so the lightness means below already
  // include it.
  if (lensTypes[0] == 15 || lensTypes[0] == 23) applyFalloff(L, falloffTable, 6);

  const int w = frame.cols / 2;
  cv::Mat band0(bandHeight, bandWidth, CV_8UC1), band1(bandHeight, bandWidth, CV_8UC1);
  sampleBands(L, band0, band1);
  cv::Scalar m0, m1;
  getMean(band0, band1, m0, m1, 255);
  getMean(band0, band1, m0, m1, static_cast<int>(std::abs(m1[0] - m0[0]) + 30));
  // A black band (or one where nothing passed the threshold) gives no ratio.
  if (m0[0] > 0.0 && m1[0] > 0.0) {
    // Only the darker half is changed, so the gain is at least 1: means of 90 and 120 multiply the
    // left half by 1.333, taking 150 to 200 and saturating 200 at 255.
    if (m1[0] > m0[0]) {
      cv::Mat left = L.colRange(0, w);
      applyChannelGains(left, static_cast<float>(m1[0] / m0[0]), 1.0f, 1.0f, 6);
    } else {
      cv::Mat right = L.colRange(w, L.cols);
      applyChannelGains(right, static_cast<float>(m0[0] / m1[0]), 1.0f, 1.0f, 6);
    }
  }
  cv::merge(planes, lab);
  cv::cvtColor(lab, frame, cv::COLOR_Lab2BGR);

  cv::Mat colour0(bandHeight, bandWidth, CV_8UC3), colour1(bandHeight, bandWidth, CV_8UC3);
  // Sampled after the lightness step is back in the frame, so the ratios describe the corrected
  // picture. sampleBands needs rows without gaps, which a frame cut from a larger image lacks; the
  // clone supplies them.
  sampleBands(frame.isContinuous() ? frame : frame.clone(), colour0, colour1);
  getMean(colour0, colour1, m0, m1, 30);
  // Four of these means are divisors below; a zero blue or red mean of lens 0 would give a gain of
  // 0 and wipe out that channel.
  const bool usable = m0[0] > 0.0 && m0[1] > 0.0 && m0[2] > 0.0 && m1[0] > 0.0 &&
                      m1[1] > 0.0 && m1[2] > 0.0;
  if (usable) {
    // Blue-to-green of 0.8 in lens 0 and 0.6 in lens 1 gives a gain of 1.333. Green keeps its
    // value as the common reference.
    const float blue = static_cast<float>((m0[0] / m0[1]) / (m1[0] / m1[1]));
    const float red = static_cast<float>((m0[2] / m0[1]) / (m1[2] / m1[1]));
    cv::Mat right = frame.colRange(w, frame.cols);
    applyChannelGains(right, blue, 1.0f, red, 8);
  }
  const double seconds =
      static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
  LLOG(INFO) << "adjustment time:" << seconds;
}

}  // namespace cor
