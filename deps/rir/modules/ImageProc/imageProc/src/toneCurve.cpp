/*
 * Builds 256-entry float tone curves over levels 0..255 and combines them. A curve follows a
 * parabola, or the inverse of one, up to a joint level, then a power segment fitted to meet it in
 * value and slope and to end at 255. The normalized form turns a wanted shift at the joint into
 * the bend, and the builders after it reflect, halve or chain its output. Calls share no mutable
 * state.
 */
#include "imageProc/toneCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rir::imageProc {

namespace {

// Bends this close to zero take the parabola branch, since the other one divides by b.
constexpr float kFlat = -1e-8f;

void zeroFill(float values[256]) { std::fill(values, values + 256, 0.0f); }

}  // namespace

// Zero when a power segment leaving (a, d) with slope k reaches 255 at input 255.
float toneSegmentResidual(float a, float d, float k, float p) {
  const float ratio = 255.0f / a;
  // At p = 0 the quotient's limit is ln(255 / a).
  const float lhs = p == 0.0f ? k * a * std::log(ratio) : k * a * (std::pow(ratio, p) - 1.0f) / p;
  return lhs - (255.0f - d);
}

// The residual rises with p for 0 < a < 255 and k > 0, so its sign gives the direction; the step
// halves only when the direction turns.
ToneSegment toneSegment(float a, float d, float k) {
  float p = -1.0f;
  float step = 0.97f;
  int lastMove = 0;  // +1 up, -1 down, 0 none yet
  for (int i = 0; i < 100; ++i) {
    const float r = toneSegmentResidual(a, d, k, p);
    if (r > 0.0f) {
      if (lastMove > 0) step *= 0.5f;
      p -= step;
      lastMove = -1;
    } else if (r < 0.0f) {
      if (lastMove < 0) step *= 0.5f;
      p += step;
      lastMove = 1;
    }
  }
  ToneSegment s;
  s.exponent = p;
  s.scale = std::pow(100.0f / a, p - 1.0f) * (k / p) * 100.0f;
  s.offset = 255.0f - std::pow(2.55f, p) * s.scale;
  return s;
}

void toneCurve(float values[256], float a, float b) {
  const bool parabola = b >= kFlat;
  for (int c = 0; c < 256; ++c) {
    const float x = static_cast<float>(c);
    // The second form inverts the parabola of bend -b: with b = -0.01, input 11 gives 10, as 0.01
    // × 10² + 10 = 11.
    const float d = parabola ? b * x * x + x : (std::sqrt(1.0f - 4.0f * b * x) - 1.0f) * (-0.5f / b);
    // Stored only when the truncation of 255 - d lies in 0..255.
    if (d > -1.0f && d < 256.0f) values[c] = d;
  }
  if (!(a > 0.0f) || a >= 255.0f) return;
  float d, k;
  if (parabola) {
    d = b * a * a + a;
    k = 2.0f * a * b + 1.0f;
  } else {
    const float e = std::sqrt(1.0f - 4.0f * a * b);
    d = (e - 1.0f) * (-0.5f / b);
    k = 1.0f / e;
  }
  const ToneSegment s = toneSegment(a, d, k);
  const float top = std::pow(2.55f, s.exponent);
  for (int h = static_cast<int>(a + 1.0f); h <= 255; ++h) {
    values[h] = 255.0f + s.scale * (std::pow(static_cast<float>(h) / 100.0f, s.exponent) - top);
  }
}

void toneCurveNormalized(float values[256], float a, float b) {
  zeroFill(values);
  // Chosen so the curve passes through (a, a + b): a = 127.5 with b = 20 or -20 gives 147.5 or
  // 107.5 there. A negative b must not equal -a.
  const float bend = b >= 0.0f ? b / (a * a) : b / ((a + b) * (a + b));
  toneCurve(values, a, bend);
}

void reflectCurve(const float in[256], float out[256]) {
  float tmp[256];
  for (int x = 0; x < 256; ++x) tmp[x] = 255.0f - in[255 - x];
  std::memcpy(out, tmp, sizeof tmp);
}

void composeCurves(const float inner[256], const float outer[256], float result[256]) {
  // The temporary lets result be the same array as inner or outer; skipped entries keep what
  // result held.
  float tmp[256];
  std::memcpy(tmp, result, sizeof tmp);
  for (int i = 0; i < 256; ++i) {
    const float v = inner[i];
    if (!(v > -1.0f && v < 256.0f)) continue;  // integer part outside 0..255
    const int k = static_cast<int>(v);
    if (k == 255) {
      tmp[i] = outer[255];
    } else {
      const float f = v - static_cast<float>(k);
      tmp[i] = f * outer[k + 1] + (1.0f - f) * outer[k];
    }
  }
  std::memcpy(result, tmp, sizeof tmp);
}

void composeFourCurves(const float c1[256], const float c2[256], const float c3[256], const float c4[256],
                       float result[256]) {
  float r[256];
  zeroFill(r);
  // Composed from the last curve back: the input meets c2 first, then c3, c4 and c1.
  composeCurves(c4, c1, r);
  composeCurves(c3, r, r);
  composeCurves(c2, r, r);
  std::memcpy(result, r, sizeof r);
}

void buildHighlightShadowCurve(float values[256], float m, float n, float h, float s) {
  float c1[256], c2[256], c3[256], c4[256];
  toneCurveNormalized(c2, 191.0f, s * 0.5019608f);
  reflectCurve(c2, c2);
  toneCurveNormalized(c3, 127.5f, m);
  toneCurveNormalized(c4, 127.5f, n);
  reflectCurve(c4, c4);
  toneCurveNormalized(c1, 192.0f, h * 0.49411765f);
  composeFourCurves(c1, c2, c3, c4, values);
}

void halfToneCurve(float values[256], float a, float b) {
  float c[256];
  toneCurveNormalized(c, a, b);
  for (int x = 0; x < 128; ++x) values[x] = static_cast<float>(x);
  // The index runs 1, 3, ... 255, so a straight c gives back x.
  for (int x = 128; x < 256; ++x) values[x] = 127.5f + 0.5f * c[2 * x - 255];
}

void reflectedToneCurve(float values[256], float a, float b) {
  toneCurveNormalized(values, a, b);
  reflectCurve(values, values);
}

void reflectedHalfToneCurve(float values[256], float a, float b) {
  halfToneCurve(values, a, b);
  reflectCurve(values, values);
}

void mirroredToneCurve(float values[256], float a, float b) {
  // After the reflection level a ends a / 127.5 * b lower: a = 51, b = 10 moves 51 to 47.
  toneCurveNormalized(values, 255.0f - a, a / 127.5f * b);
  reflectCurve(values, values);
}

void scaledToneCurve(float values[256], float a, float b) {
  toneCurveNormalized(values, a, (255.0f - a) / 127.5f * b);
}

}  // namespace rir::imageProc
