// The frame way of the colour adjustment: seam-band maps and the fall-off table
// from an offset text, and the pixel operations of adjust and its utilities.
#include <algorithm>
#include <cmath>

#include "ColorAdjustment/ColorAdjustment.h"
#include "maps/map_apply.h"
#include "maps/rotation.h"
#include "maps/row_bands.h"
#include "maps/sphere_maps.h"
#include "maps/wrap_samplers.h"

namespace cor {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265358979f;

// `value` rounded to the nearest byte, ties to even, saturated.
inline uint8_t nearestByte(float value) { return cv::saturate_cast<uint8_t>(value); }

}  // namespace

void ColorAdjustment::setOffset(const std::string& offset) {
  LensOffset record;
  record.SetOffset(offset);
  // Cleared before reading, so no value of an earlier offset survives where a getter adds nothing.
  lensTypes.clear();
  anglesX.clear();
  anglesY.clear();
  anglesZ.clear();
  centersX.clear();
  centersY.clear();
  radii.clear();
  offsetWidths.clear();
  offsetHeights.clear();
  offsetLayout = 0;
  lensCount = 0;
  record.GetLensTypes(lensTypes);
  int code = 0;
  record.GetVariantCode(code);
  // Keeps the bits above the low byte: a code of 1298 gives layout 5, the one for which
  // buildBandMaps mirrors lens 0.
  offsetLayout = code >> 8;
  record.GetEulerAngles(anglesX, anglesY, anglesZ);
  record.GetCenterAndRadius(centersX, centersY, radii);
  record.GetImageSizes(offsetWidths, offsetHeights);
  record.GetLensCount(lensCount);
}

bool ColorAdjustment::frameGeometryUsable() const {
  const auto has2 = [](const auto& list) { return list.size() >= 2; };
  // Two entries per list are needed because the builders index lens 0 and 1 directly. bandHeight >
  // 1 keeps the angle step in buildBandCoords from dividing by zero.
  return lensCount >= 2 && has2(lensTypes) && has2(centersX) && has2(centersY) && has2(radii) &&
         has2(anglesX) && has2(anglesY) && has2(anglesZ) && has2(offsetWidths) &&
         has2(offsetHeights) && imageWidth > 0 && imageHeight > 0 && bandWidth > 0 &&
         bandHeight > 1 && panoWidth > 1 && panoHeight > 1;
}

void ColorAdjustment::init(const std::string& offset, int width, int height) {
  setOffset(offset);
  imageWidth = width;
  imageHeight = height;
  if (!frameGeometryUsable()) {
    // Nothing to compare: adjust leaves frames alone.
    bandMap0.release();
    bandMap1.release();
    lensMap0.release();
    lensMap1.release();
    falloffTable.release();
    return;
  }
  // The two parts run side by side. They share the geometry read-only and write different
  // matrices, so the offset and image size have to be in place before this point.
  runRowBandsOnThreads(RowSplit::Ceiling, 2, 2, [&](int first, int end) {
    for (int part = first; part < end; ++part) {
      if (part == 0) {
        if (falloffTable.dims != 2 || falloffTable.type() != CV_32FC1 ||
            falloffTable.rows != imageHeight || falloffTable.cols != imageWidth ||
            falloffTable.empty()) {
          falloffTable.create(imageHeight, imageWidth, CV_32FC1);
        }
        buildFalloffTable(falloffTable, 6);
      } else {
        buildBandMaps();
      }
    }
  });
}

void ColorAdjustment::buildFalloffTable(cv::Mat& table, int threads) const {
  const float sx = static_cast<float>(offsetWidths[0]) / static_cast<float>(imageWidth);
  const float sy = static_cast<float>(offsetHeights[0]) / static_cast<float>(imageHeight);
  const int half = imageWidth / 2;
  runRowBandsOnThreads(RowSplit::Floor, threads, imageHeight, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      float* out = table.ptr<float>(i);
      for (int j = 0; j < imageWidth; ++j) {
        const int k = j < half ? 0 : 1;
        const float dx = static_cast<float>(j) / sx - centersX[k];
        const float dy = static_cast<float>(i) / sy - centersY[k];
        const float r = std::sqrt(dx * dx + dy * dy) / radii[k];
        // The curve starts at 1 for r = 0.7, so there is no step, and reaches 2^0.3, about 1.23,
        // at the rim.
        out[j] = r >= 0.7f ? std::exp2((r - 0.7f) * 1.0f) : 1.0f;
      }
    }
  });
}

void ColorAdjustment::buildBandMaps() {
  bandMap0 = cv::Mat::zeros(bandHeight, bandWidth, CV_32FC2);
  bandMap1 = cv::Mat::zeros(bandHeight, bandWidth, CV_32FC2);
  lensMap0 = cv::Mat::zeros(panoHeight, panoWidth, CV_32FC2);
  lensMap1 = cv::Mat::zeros(panoHeight, panoWidth, CV_32FC2);
  // One thread per lens, each writing its own lens map and band map.
  runRowBandsOnThreads(RowSplit::Ceiling, 2, 2, [&](int first, int end) {
    for (int k = first; k < end; ++k) {
      float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      // Rotations do not commute, so the order of these calls is part of the geometry. Lens 0 gets
      // a further half turn about Z at the end.
      rotateY(anglesY[k] + 90.0f, R);
      rotateZ(anglesZ[k], R);
      rotateX(anglesX[k], R);
      if (k == 0) rotateZ(-180.0f, R);
      cv::Mat& lensMap = k == 0 ? lensMap0 : lensMap1;
      cv::Mat& band = k == 0 ? bandMap0 : bandMap1;
      buildSphereMapDouble(lensMap.ptr<float>(), centersX[k], centersY[k], radii[k],
                           offsetWidths[k], offsetHeights[k], imageWidth, imageHeight, panoWidth,
                           panoHeight, lensTypes[k], R, 0, 0, panoWidth, panoHeight, 0.0f, 1);
      // Has to come before composeMaps, which would otherwise build the band from unmirrored
      // positions.
      if (k == 0 && offsetLayout == 5) mirrorLensMap(lensMap0, 4);
      cv::Mat positions = cv::Mat::zeros(bandHeight, bandWidth, CV_32FC2);
      buildBandCoords(positions, k, 6);
      // Chains the two lookups: band sample to panorama pixel, then to frame position. adjust can
      // thus sample the frame directly without making a panorama.
      composeMaps(positions.ptr<float>(), lensMap.ptr<float>(), band.ptr<float>(), bandWidth,
                  bandHeight, panoWidth, panoHeight);
    }
  });
}

void ColorAdjustment::buildBandCoords(cv::Mat& positions, int lens, int threads) const {
  const float s = (bandEndDeg - bandStartDeg) / static_cast<float>(bandHeight - 1);
  // Samples per radian along the seam. With the defaults s = 300 / 899 = 0.334 degrees and q is
  // about 171.7, so a step across the band is as large as a step along it.
  const float q = 360.0f / s / kTwoPi;
  const float n = static_cast<float>(lensCount);
  const float spread = (180.0f - 360.0f / n) * 0.5f;
  // For two lenses spread is 0 and the turns are 0 and -180 degrees; for three, spread is 30 and
  // they are -30 and -90.
  const float turn = lens == 0 ? -(spread + static_cast<float>(lens) * 360.0f / n)
                               : -(static_cast<float>(lens) * 360.0f / n - spread);
  float Rz[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  rotateZ(turn, Rz);
  const float middle = static_cast<float>(bandWidth - 1) * 0.5f;
  const float Wp = static_cast<float>(panoWidth - 1), Hp = static_cast<float>(panoHeight - 1);
  runRowBandsOnThreads(RowSplit::Floor, threads, bandHeight, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      const float A = (static_cast<float>(i) * s + bandStartDeg) * kPi / 180.0f;
      const float sa = std::sin(A), ca = std::cos(A);
      cv::Vec2f* out = positions.ptr<cv::Vec2f>(i);
      for (int j = 0; j < bandWidth; ++j) {
        const float jf = static_cast<float>(j);
        // The signs are opposite for the two lenses. With two lenses, lens 1's half turn about Z
        // negates x and y again, so sample (i, j) of both bands points in the same direction. That
        // is what lets adjust compare the bands pixel by pixel.
        const float t = lens == 0 ? (middle - jf) / q : (jf - middle) / q;
        const float v[3] = {t, lens == 0 ? -sa : sa, ca};
        const float w0 = Rz[0] * v[0] + Rz[1] * v[1] + Rz[2] * v[2];
        const float w1 = Rz[3] * v[0] + Rz[4] * v[1] + Rz[5] * v[2];
        const float w2 = Rz[6] * v[0] + Rz[7] * v[1] + Rz[8] * v[2];
        // The sideways offset t makes the vector longer than 1, and acos needs a unit component.
        const float norm = std::sqrt(w0 * w0 + w1 * w1 + w2 * w2);
        // The extra turns keep the dividend positive, so fmod yields a value within one turn.
        // Longitude -π/2 becomes π/2, column 255.75 for a width of 1024. The scale is W - 1 here,
        // unlike in buildRotationMap.
        const float x =
            std::fmod(kTwoPi - std::atan2(w1 / norm, w0 / norm) + 2.0f * kTwoPi, kTwoPi) * Wp /
            kTwoPi;
        const float y = std::acos(std::clamp(w2 / norm, -1.0f, 1.0f)) * Hp / kPi;
        out[j] = cv::Vec2f(x, y);
      }
    }
  });
}

void ColorAdjustment::mirrorLensMap(cv::Mat& map, int threads) const {
  runRowBandsOnThreads(RowSplit::Floor, threads, panoHeight, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      cv::Vec2f* p = map.ptr<cv::Vec2f>(i);
      // x is a fraction of the whole frame and lens 0 fills 0..0.5, so this flips it within its
      // own half: 0.1 becomes 0.4.
      for (int j = 0; j < panoWidth; ++j) p[j][0] = 0.5f - p[j][0];
    }
  });
}

void ColorAdjustment::sampleBands(const cv::Mat& source, cv::Mat& band0, cv::Mat& band1) const {
  const int channels = source.channels();
  runRowBandsOnThreads(RowSplit::Ceiling, 2, 2, [&](int first, int end) {
    for (int k = first; k < end; ++k) {
      cv::Mat& band = k == 0 ? band0 : band1;
      const cv::Mat& map = k == 0 ? bandMap0 : bandMap1;
      // The call gets a bare pointer and sizes but no row step, so gaps between source rows would
      // shift the samples. The band must already be allocated with the source's channel count.
      remapBilinear(source.ptr<uint8_t>(), band.ptr<uint8_t>(), map.ptr<float>(), imageWidth,
                    imageHeight, bandWidth, bandHeight, channels, 1);
    }
  });
}

void ColorAdjustment::applyFalloff(cv::Mat& plane, const cv::Mat& table, int threads) {
  runRowBandsOnThreads(RowSplit::Ceiling, threads, plane.rows, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      uint8_t* p = plane.ptr<uint8_t>(i);
      const float* g = table.ptr<float>(i);
      for (int j = 0; j < plane.cols; ++j) {
        const float v = p[j];
        // The brighter the pixel, the weaker the lift. For a table value of 1.2, 100 is multiplied
        // by 1.167 and becomes 117, while 200 is multiplied by 1.133 and becomes 227.
        p[j] = nearestByte(((1.0f - v / 600.0f) * (g[j] - 1.0f) + 1.0f) * v);
      }
    }
  });
}

void ColorAdjustment::applyChannelGains(cv::Mat& region, float gain0, float gain1, float gain2,
                                        int threads) {
  const float gains[3] = {gain0, gain1, gain2};
  // A one-channel plane uses gain0 alone, as adjust does for lightness; a fourth channel is
  // stepped over unchanged.
  const int ch = std::min(region.channels(), 3), step = region.channels();
  runRowBandsOnThreads(RowSplit::Ceiling, threads, region.rows, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      uint8_t* p = region.ptr<uint8_t>(i);
      for (int j = 0; j < region.cols; ++j, p += step) {
        for (int c = 0; c < ch; ++c) p[c] = nearestByte(static_cast<float>(p[c]) * gains[c]);
      }
    }
  });
}

cv::Mat ColorAdjustment::solveGains(const cv::Mat& image0, const cv::Mat& image1) {
  // The first image's pixel count divides both sums, so the images must be equal in size and not
  // empty.
  const double N = static_cast<double>(image0.total());
  const double I01 = cv::sum(image0)[0] / N, I10 = cv::sum(image1)[0] / N;
  const double alpha2 = 0.02, beta = 100.0;
  cv::Mat A(2, 2, CV_64FC1), b(2, 1, CV_64FC1), gains;
  // Normal equations that pull the two scaled means together while holding both gains near 1.
  // Means of 100 and 120 give, per pixel, rows (400, -240) and (-240, 488) with right side 200, so
  // the gains are about 1.058 and 0.930. The means move to 105.8 and 111.6: closer, not equal. N
  // cancels out.
  A.at<double>(0, 0) = 2 * beta * N + alpha2 * I01 * I01 * N;
  A.at<double>(0, 1) = -alpha2 * I01 * I10 * N;
  A.at<double>(1, 0) = -alpha2 * I10 * I01 * N;
  A.at<double>(1, 1) = 2 * beta * N + alpha2 * I10 * I10 * N;
  b.at<double>(0) = 2 * beta * N;
  b.at<double>(1) = 2 * beta * N;
  cv::solve(A, b, gains, cv::DECOMP_LU);
  return gains;
}

void ColorAdjustment::applyEdgeGains(cv::Mat& image0, cv::Mat& image1, float gain0,
                                     float gain1) const {
  if (centersX.size() < 2 || centersY.size() < 2 || radii.size() < 2) return;
  const float C = static_cast<float>(image0.cols);
  const auto ramp = [](cv::Mat& image, float gain, auto radius) {
    for (int i = 0; i < image.rows; ++i) {
      uint8_t* p = image.ptr<uint8_t>(i);
      for (int j = 0; j < image.cols; ++j) {
        const float r = radius(static_cast<float>(i), static_cast<float>(j));
        if (r > 0.7f) {
          // The factor grows from 1 at r = 0.7 to the full gain at r = 1 and on past it: a gain of
          // 1.3 at r = 0.85 gives 1.15. Indexing by column assumes one byte per pixel.
          p[j] = nearestByte(((gain - 1.0f) / 0.3f * (r - 0.7f) + 1.0f) * static_cast<float>(p[j]));
        }
      }
    }
  };
  ramp(image0, gain0, [&](float i, float j) {
    return std::hypot(i - centersY[0], j - centersX[0]) / radii[0];
  });
  ramp(image1, gain1, [&](float i, float j) {
    // Lens 1's centre counts columns from the left edge of the whole frame, so the width of image0
    // is added to the column.
    return std::hypot(i - centersY[1], j + C - centersX[1]) / radii[1];
  });
}

void ColorAdjustment::clampGains(cv::Mat& image, float low, float high, int threads) {
  // Channels are treated as one flat row of floats, so any channel count works.
  const int n = image.cols * image.channels();
  runRowBandsOnThreads(RowSplit::Ceiling, threads, image.rows, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      float* p = image.ptr<float>(i);
      for (int j = 0; j < n; ++j) {
        // NaN fails both comparisons and passes through unchanged.
        if (p[j] > high) {
          p[j] = high;
        } else if (p[j] < low) {
          p[j] = low;
        }
      }
    }
  });
}

void ColorAdjustment::buildDirectionMap(cv::Mat& map, int threads) const {
  const float Hp = static_cast<float>(panoHeight - 1), Wp = static_cast<float>(panoWidth - 1);
  runRowBandsOnThreads(RowSplit::Floor, threads, panoHeight, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      const float theta = static_cast<float>(i) * kPi / Hp;
      const float st = std::sin(theta), ct = std::cos(theta);
      cv::Vec3f* out = map.ptr<cv::Vec3f>(i);
      for (int j = 0; j < panoWidth; ++j) {
        // Columns run against the longitude, as in buildBandCoords. The first and last column both
        // mean the +x meridian, and row 0 is +z in every column because sin θ is 0 there.
        const float phi = kTwoPi - static_cast<float>(j) * kTwoPi / Wp;
        out[j] = cv::Vec3f(std::cos(phi) * st, std::sin(phi) * st, ct);
      }
    }
  });
}

}  // namespace cor
