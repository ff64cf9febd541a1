// Gain and tone curves, and their application to 16-bit images.
#include "isp/tone_curve.h"

#include <algorithm>
#include <cmath>

#include "curve_dispatch.h"

namespace rir::isp {

namespace {

constexpr int kBezierSamples = 1000;

// The Rec. 709 encoding and, below it, its inverse. The straight parts meet the power parts at
// 0.018 linear and 0.081 encoded, as 4.5 * 0.018 = 0.081.
double rec709(double t) { return t < 0.018 ? 4.5 * t : 1.099 * std::pow(t, 0.45) - 0.099; }
double linearFrom709(double l) { return l < 0.081 ? l / 4.5 : std::pow((l + 0.099) / 1.099, 2.2222222222222223); }

// The gain curve at v, linearly interpolated.
float gainAt(const CurveLut<float>& gain, float v) {
  const auto j = static_cast<int32_t>(v);
  // Anything below 1 takes entry 0 without interpolation. Stopping at gain.size keeps j + 1 inside
  // the table; v = 2.25 gives three quarters of entry 2 and one quarter of entry 3.
  if (j <= 0) return gain.table[0];
  if (j >= gain.size) return gain.table[gain.size];
  return gain.table[j] + (gain.table[j + 1] - gain.table[j]) * (v - static_cast<float>(j));
}

// An empty histogram and one with only zero bins both count as having no samples.
bool hasCounts(const CurveLut<uint32_t>& hist) {
  for (int32_t i = 0; i < (hist.empty() ? 0 : hist.count); ++i) {
    if (hist.table[i] != 0) return true;
  }
  return false;
}

// Index trunc(x) clamped to 0..last (x may be negative or huge).
int32_t clampIndex(float x, int32_t last) {
  // The negated test also sends NaN to 0. Both range tests come before the cast because converting
  // an out-of-range float to an integer is undefined.
  if (!(x > 0.0f)) return 0;
  if (x >= static_cast<float>(last)) return last;
  return static_cast<int32_t>(x);
}

// trunc(x) taken as uint16 (x from 0 upwards).
uint32_t asU16(double x) { return x >= 65535.0 ? 65535u : static_cast<uint32_t>(x > 0.0 ? x : 0.0); }

bool isIdentity(const float m[9]) {
  // Indices 0, 4 and 8 are the diagonal. The comparison is exact, so a matrix that is off by a
  // rounding error is still multiplied out.
  for (int i = 0; i < 9; ++i) {
    if (m[i] != (i % 4 == 0 ? 1.0f : 0.0f)) return false;
  }
  return true;
}

Status invalid(const char* why) {
  LLOG(VERBOSE) << why;
  return Status(kInvalidParam);
}

bool hostPair(cv::InputArray src, cv::OutputArray dst) {
  return src.kind() == cv::_InputArray::MAT && dst.kind() == cv::_InputArray::MAT;
}

// Shared body of the two plain table forms. All checks run before dst.create, so a refused call
// leaves the output as it was. The header held in `in` keeps the input pixels alive even if dst is
// the same matrix and gets reallocated.
template <class T>
Status tableForm(cv::InputArray src, cv::OutputArray dst, int type, const CurveLut<T>& table) {
  if (!hostPair(src, dst)) return invalid("invalid");
  const cv::Mat in = src.getMat();
  if (in.depth() != CV_16U) return invalid("input depth should be 16U");
  // The size test alone would let CV_16S or CV_16F pass for a 16-bit table, so the depth is tested
  // as well.
  if (CV_MAT_CN(type) != in.channels() || static_cast<size_t>(CV_ELEM_SIZE1(type)) != sizeof(T) ||
      (CV_MAT_DEPTH(type) != CV_8U && CV_MAT_DEPTH(type) != CV_16U)) {
    return invalid("output type must match the input's channels and the table's element");
  }
  if (table.empty()) return invalid("empty table");
  dst.create(in.size(), type);
  cv::Mat out = dst.getMat();
  const int n = in.cols * in.channels();
  const auto last = static_cast<uint32_t>(table.size);
  const T* t = table.table.get();
  curve::forEachRow(in.rows, [&](int y) {
    const uint16_t* s = in.ptr<uint16_t>(y);
    T* d = out.ptr<T>(y);
    // Samples beyond the table read its last entry: with a last index of 1023, a sample of 4000
    // reads entry 1023.
    for (int k = 0; k < n; ++k) d[k] = t[std::min<uint32_t>(s[k], last)];
  });
  return Status(kOk);
}

}  // namespace

// Turns the four control points into cubic coefficients for each axis. At s = 0 only p0 remains,
// and at s = 1 the coefficients add up to p3.
cv::Point2f curve::BezierPoint(const cv::Point2f p[4], float s) {
  const auto axis = [s](float p0, float p1, float p2, float p3) {
    const auto c = static_cast<float>(3.0 * static_cast<double>(p1 - p0));
    const auto b = static_cast<float>(3.0 * static_cast<double>(p2 - p1) - c);
    const float a = p3 - p0 - c - b;
    return a * s * s * s + b * s * s + c * s + p0;
  };
  return {axis(p[0].x, p[1].x, p[2].x, p[3].x), axis(p[0].y, p[1].y, p[2].y, p[3].y)};
}

// Builds the gain table first, then the tone table. The contrast step needs both, because it
// measures the mean brightness that the histogram has after the gain. Tone is held in encoded form
// until the last loop.
Status MakeCurve(const CurveLut<uint32_t>& hist, float range, CurveLut<float>& gain, CurveLut<float>& tone, float ev,
                 float strength, float contrast) {
  // Written as negations so that NaN is refused too. Below 2^24 every index converts to float
  // exactly.
  if (!(range >= 1.0f) || !(range < 16777216.0f)) return invalid("invalid curve range");
  const bool withContrast = contrast > 0.001f || contrast < -0.001f;
  // Tested before the tables are reset, so a cancelled call leaves both as they were. It also
  // keeps an all-zero histogram away from the division by countSum.
  if (withContrast && !hasCounts(hist)) {
    LLOG(VERBOSE) << "contrast needs a histogram with samples";
    return Status(kCanceled);
  }
  const auto n = static_cast<int32_t>(range);
  gain.reset(n);
  tone.reset(n);
  const float e = std::exp2(ev);
  const float k = (std::max(ev, 0.0f) + 1.0f) * strength;
  float* g = gain.table.get();
  // A strength of zero or less gives the flat exposure gain, 2^ev at every entry.
  if (!(k > 0.0f)) {
    std::fill_n(g, n + 1, e);
  } else {
    // The limit of log(1 + h * e) / h as h nears 0, set directly because h is 0 here. With ev = 0
    // and strength = 1 the gain falls from 1 to about ln 2 = 0.693 at the top.
    g[0] = e;
    const auto delta = static_cast<float>(static_cast<double>(k) / (static_cast<double>(range) - 0.1));
    float h = 0;
    for (int32_t i = 1; i <= n; ++i) {
      h += delta;
      const float he = h * e;
      g[i] = static_cast<float>(std::log(1.0 + static_cast<double>(he)) / static_cast<double>(h));
    }
  }
  float* r = tone.table.get();  // the encoded scale, remapped, then linearised in place
  for (int32_t i = 0; i <= n; ++i) r[i] = static_cast<float>(rec709(static_cast<double>(static_cast<float>(i) / range)));

  if (withContrast) {
    const int32_t m = hist.count;
    uint32_t countSum = 0;
    float sum = 0;
    for (int32_t i = 0; i < m; ++i) {
      // Spreads the bins over 0 to range: with 256 bins and a range of 65535, bin 128 stands for
      // 32896. A single bin would divide by zero, so it is placed at 0.
      const float v = m > 1 ? static_cast<float>(i) / static_cast<float>(m - 1) * range : 0.0f;
      const int32_t t = clampIndex(gainAt(gain, v) * v, n);
      countSum += hist.table[i];
      sum += static_cast<float>(hist.table[i]) * r[t];
    }
    const float mu = sum / static_cast<float>(countSum);
    const float c = contrast;
    // An S-curve that pivots around the mean mu. Contrast 0 puts both inner points on the
    // diagonal, which changes nothing. With mu = 0.4 and c = 0.5 they are (0.3, 0.1) and (0.55,
    // 0.85), darker below the mean and brighter above it.
    const cv::Point2f p[4] = {{0, 0},
                              {mu * 0.5f + c * 0.5f * mu, mu * 0.5f - c * 0.5f * mu},
                              {(0.5f - c * 0.5f) * (1 - mu) + mu, (c * 0.5f + 0.5f) * (1 - mu) + mu},
                              {1, 1}};
    cv::Point2f samples[kBezierSamples];
    for (int j = 0; j < kBezierSamples; ++j) {
      // The samples are even in the curve parameter, not in x, which is why the loop below has to
      // search for the right segment.
      samples[j] = curve::BezierPoint(p, static_cast<float>(j) / static_cast<float>(kBezierSamples - 1));
    }
    // Finds y for each encoded value. As r rises with i, q carries on from the previous entry
    // instead of starting over. Keeping q between 1 and the last sample makes both q - 1 and q
    // valid. Entries 0 and n are left out, since the curve starts at (0, 0) and ends at (1, 1).
    int q = 1;
    for (int32_t i = 1; i < n; ++i) {
      const float o = r[i];
      while (q < kBezierSamples - 1 && samples[q].x <= o) ++q;
      // The weight of the earlier sample: 1 when o lies on samples[q - 1], falling to 0 at
      // samples[q].
      const float w = (samples[q].x - o) / (samples[q].x - samples[q - 1].x);
      r[i] = (1 - w) * samples[q].y + w * samples[q - 1].y;
      q = std::max(q - 1, 1);
    }
  }
  for (int32_t i = 0; i <= n; ++i) {
    r[i] = static_cast<float>(std::clamp(linearFrom709(static_cast<double>(r[i])), 0.0, 1.0));
  }
  return Status(kOk);
}

// Colour form: one gain per pixel, then the matrix, the tone table and the 8-bit output table. An
// empty gain map means a factor of 1, and an empty luminance skips the brightness matching.
Status UseCurve(cv::InputArray src, cv::OutputArray dst, const float matrix[9], const CurveLut<float>& gain,
                const CurveLut<float>& tone, const CurveLut<uint8_t>& table, cv::InputArray gainMap,
                cv::InputArray luminance) {
  if (!hostPair(src, dst)) return invalid("invalid");
  const cv::Mat in = src.getMat();
  if (in.type() != CV_16UC3 || in.empty()) return invalid("invalid");
  if (gain.empty() || tone.empty() || table.empty()) return invalid("invalid curves or table");
  const cv::Mat map = gainMap.empty() ? cv::Mat() : gainMap.getMat();
  const cv::Mat lum = luminance.empty() ? cv::Mat() : luminance.getMat();
  if (!map.empty() && map.type() != CV_32FC1) return invalid("gain map must be CV_32FC1");
  if (!lum.empty() && (lum.type() != CV_32FC1 || lum.size() != in.size())) {
    return invalid("luminance must be CV_32FC1 of the image's size");
  }
  dst.create(in.size(), CV_8UC3);
  cv::Mat out = dst.getMat();
  const bool identity = isIdentity(matrix);
  float mx[9];
  std::copy_n(matrix, 9, mx);
  const float scale = static_cast<float>(gain.size);
  const int32_t toneLast = tone.size;
  const auto tableLast = static_cast<uint32_t>(table.size);
  const float* tn = tone.table.get();
  const uint8_t* tb = table.table.get();
  curve::forEachRow(in.rows, [&](int y) {
    const uint16_t* s = in.ptr<uint16_t>(y);
    uint8_t* d = out.ptr<uint8_t>(y);
    const float* l = lum.empty() ? nullptr : lum.ptr<float>(y);
    curve::Axis ay{0, 0, 1};
    if (!map.empty()) ay = curve::axisAt(curve::stretch(static_cast<float>(y), in.rows, map.rows), map.rows);
    for (int x = 0; x < in.cols; ++x) {
      float v[3] = {static_cast<float>(s[3 * x]), static_cast<float>(s[3 * x + 1]), static_cast<float>(s[3 * x + 2])};
      float b = 1.0f;
      if (!map.empty()) {
        b = curve::bilinear(map, ay, curve::axisAt(curve::stretch(static_cast<float>(x), in.cols, map.cols), map.cols));
      }
      // All three channels share the mean of their gains, which keeps their ratios. The gains are
      // looked up from the samples as they were before the matrix.
      const float o = (gain.at(s[3 * x + 1]) + gain.at(s[3 * x]) + gain.at(s[3 * x + 2])) / 3.0f * b;
      if (!identity) {
        const float B = v[0], G = v[1], R = v[2];
        v[0] = mx[0] * B + mx[1] * G + mx[2] * R;
        v[1] = mx[3] * B + mx[4] * G + mx[5] * R;
        v[2] = mx[6] * B + mx[7] * G + mx[8] * R;
      }
      float t[3];
      // Adding 0.5 before truncation rounds to the nearest entry: 10.6 reads entry 11. Negative
      // matrix results read entry 0.
      for (int c = 0; c < 3; ++c) t[c] = tn[clampIndex(v[c] * o + 0.5f, toneLast)];
      if (!l) {
        for (int c = 0; c < 3; ++c) {
          d[3 * x + c] = tb[std::min(asU16(scale * t[c]), tableLast)];
        }
      } else {
        // Scales the three channels by one ratio so that their weighted sum meets the given
        // luminance. A luminance of 127.5 is 0.5 encoded and about 0.26 linear; if kl is 0.13, the
        // ratio is 2.
        const double e = linearFrom709(static_cast<double>(l[x]) / 255.0);
        const double kl = 0.114 * t[0] + 0.587 * t[1] + 0.299 * t[2];
        const double ratio = e / kl;
        for (int c = 0; c < 3; ++c) {
          const double xv = std::clamp(static_cast<double>(t[c]) * ratio, 0.0, 1.0);
          // A black pixel has kl = 0, so the ratio is infinite or NaN and the product with t = 0
          // is NaN. Clamping passes NaN through, so it is turned into index 0 here.
          const double idx = std::isfinite(xv) ? static_cast<double>(scale) * xv : 0.0;
          d[3 * x + c] = tb[std::min(asU16(idx), tableLast)];
        }
      }
    }
  });
  return Status(kOk);
}

// Single-channel form. It interpolates between tone entries where the colour form rounds to the
// nearest one.
Status UseCurve(cv::InputArray src, cv::OutputArray dst, const CurveLut<float>& gain, const CurveLut<float>& tone,
                const CurveLut<uint8_t>& table, const std::vector<cv::Mat>& planes) {
  if (!hostPair(src, dst)) return invalid("invalid");
  const cv::Mat in = src.getMat();
  if (in.type() != CV_16UC1 || in.empty()) return invalid("invalid input, only 16UC1 is allowed");
  if (gain.empty() || tone.empty() || table.empty()) return invalid("invalid curves or table");
  cv::Mat mean;
  // The planes count only when there are exactly three; with any other number they are ignored and
  // the factor stays 1.
  if (planes.size() == 3) {
    for (const cv::Mat& p : planes) {
      if (p.type() != CV_32FC1 || p.size() != planes[0].size() || p.empty()) return invalid("invalid gain planes");
    }
    // Summing into a fresh matrix leaves the caller's planes unchanged.
    mean = cv::Mat::zeros(planes[0].size(), CV_32FC1);
    for (const cv::Mat& p : planes) mean += p;
    mean.convertTo(mean, CV_32F, 0.3333333333333333);
  }
  dst.create(in.size(), CV_8UC1);
  cv::Mat out = dst.getMat();
  const float scale = static_cast<float>(gain.size);
  const int32_t toneLast = tone.size;
  const auto tableLast = static_cast<uint32_t>(table.size);
  const float* tn = tone.table.get();
  curve::forEachRow(in.rows, [&](int y) {
    const uint16_t* s = in.ptr<uint16_t>(y);
    uint8_t* d = out.ptr<uint8_t>(y);
    curve::Axis ay{0, 0, 1};
    if (!mean.empty()) ay = curve::axisAt(curve::stretch(static_cast<float>(y), in.rows, mean.rows), mean.rows);
    for (int x = 0; x < in.cols; ++x) {
      float f = 1.0f;
      if (!mean.empty()) {
        f = curve::bilinear(mean, ay, curve::axisAt(curve::stretch(static_cast<float>(x), in.cols, mean.cols), mean.cols));
      }
      const float u = static_cast<float>(s[x]) * gain.at(s[x]) * f;
      float t;
      // The negated test catches NaN as well. With the next branch it keeps j + 1 within the
      // table.
      if (!(u >= 1.0f)) {
        t = tn[0];
      } else if (u >= static_cast<float>(toneLast)) {
        t = tn[toneLast];
      } else {
        const auto j = static_cast<int32_t>(u);
        t = tn[j] + (tn[j + 1] - tn[j]) * (u - static_cast<float>(j));
      }
      d[x] = table.table[std::min(asU16(scale * t), tableLast)];
    }
  });
  return Status(kOk);
}

Status UseCurve(cv::InputArray src, cv::OutputArray dst, int type, const CurveLut<uint8_t>& table) {
  return tableForm(src, dst, type, table);
}
Status UseCurve(cv::InputArray src, cv::OutputArray dst, int type, const CurveLut<uint16_t>& table) {
  return tableForm(src, dst, type, table);
}

}  // namespace rir::isp
