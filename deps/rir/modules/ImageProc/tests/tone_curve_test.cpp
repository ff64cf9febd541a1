// The tone-curve toolkit: the curves pass through their points, a zero bend
// is the identity, reflection and composition behave as functions do.
#include <gtest/gtest.h>

#include <cmath>

#include "imageProc/toneCurve.h"

namespace {

using namespace rir::imageProc;

void identity(float c[256]) {
  for (int i = 0; i < 256; ++i) c[i] = static_cast<float>(i);
}

TEST(ToneCurve, NormalizedCurvePassesThroughItsPoints) {
  const std::pair<float, float> cases[] = {{191, 40}, {191, -32.125f}, {192, 31.6f}, {64, 20}, {128, -50}, {200, -10}};
  for (auto [a, b] : cases) {
    SCOPED_TRACE(testing::Message() << a << ", " << b);
    float c[256];
    toneCurveNormalized(c, a, b);
    EXPECT_NEAR(c[static_cast<int>(a)], a + b, 1e-3);
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_NEAR(c[255], 255.0f, 1e-3);
    // Monotonic and continuous at the knee.
    for (int i = 1; i < 256; ++i) EXPECT_GE(c[i], c[i - 1]) << i;
    const int k = static_cast<int>(a);
    EXPECT_NEAR(c[k + 1] - c[k], c[k] - c[k - 1], 0.05f * std::fabs(c[k] - c[k - 1]) + 0.02f);
  }
}

TEST(ToneCurve, ZeroBendIsTheIdentity) {
  for (float a : {127.5f, 191.0f, 64.0f}) {
    float c[256];
    toneCurveNormalized(c, a, 0.0f);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(c[i], i, 1e-3) << a << " " << i;
    const ToneSegment s = toneSegment(a, a, 1.0f);
    EXPECT_NEAR(s.exponent, 1.0f, 1e-5);
  }
  float curve[256];
  buildHighlightShadowCurve(curve, 0, 0, 0, 0);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(curve[i], i, 1e-3) << i;
}

TEST(ToneCurve, ReflectionAndComposition) {
  float id[256], r[256];
  identity(id);
  reflectCurve(id, r);
  for (int i = 0; i < 256; ++i) EXPECT_FLOAT_EQ(r[i], i);
  // Twice reflected is the curve again; a bend around 191 moves to 64.
  float c[256], twice[256];
  toneCurveNormalized(c, 191, 30);
  reflectCurve(c, r);
  EXPECT_NEAR(r[64], 255 - 221, 1e-3);
  reflectCurve(r, twice);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(twice[i], c[i], 1e-4) << i;
  // Composing with the identity either way changes nothing; in place too.
  float out[256] = {};
  composeCurves(id, c, out);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(out[i], c[i], 1e-4) << i;
  std::copy(c, c + 256, out);
  composeCurves(out, id, out);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(out[i], c[i], 1e-4) << i;
  // Between entries the outer curve is interpolated; outside 0..255 the
  // previous value stays.
  float inner[256], sq[256], res[256];
  for (int i = 0; i < 256; ++i) {
    inner[i] = i + 0.25f;
    sq[i] = static_cast<float>(i * i) / 255.0f;
    res[i] = -7.0f;
  }
  inner[10] = -3.0f;
  inner[11] = 300.0f;
  composeCurves(inner, sq, res);
  EXPECT_NEAR(res[20], 0.75f * sq[20] + 0.25f * sq[21], 1e-4);
  EXPECT_FLOAT_EQ(res[255], sq[255]);
  EXPECT_FLOAT_EQ(res[10], -7.0f);
  EXPECT_FLOAT_EQ(res[11], -7.0f);
}

TEST(ToneCurve, TheHelperCurves) {
  float half[256], c[256], r[256];
  halfToneCurve(half, 150, 20);
  toneCurveNormalized(c, 150, 20);
  for (int i = 0; i < 128; ++i) EXPECT_FLOAT_EQ(half[i], i);
  for (int i = 128; i < 256; ++i) EXPECT_FLOAT_EQ(half[i], 127.5f + 0.5f * c[2 * i - 255]);
  reflectedHalfToneCurve(r, 150, 20);
  EXPECT_FLOAT_EQ(r[10], 255.0f - half[245]);
  reflectedToneCurve(r, 150, 20);
  EXPECT_FLOAT_EQ(r[10], 255.0f - c[245]);
  mirroredToneCurve(r, 60, 10);
  toneCurveNormalized(c, 195, 60 / 127.5f * 10);
  EXPECT_FLOAT_EQ(r[60], 255.0f - c[195]);
  scaledToneCurve(r, 100, 10);
  EXPECT_NEAR(r[100], 100 + 155 / 127.5f * 10, 1e-3);
  // The segment meets (255, 255) and the residual of its exponent is small.
  const ToneSegment s = toneSegment(191, 210, 0.8f);
  EXPECT_NEAR(s.offset + s.scale * std::pow(2.55f, s.exponent), 255.0f, 1e-3);
  EXPECT_LT(std::fabs(toneSegmentResidual(191, 210, 0.8f, s.exponent)), 1e-2);
  // The four-curve composition is the highlight and shadow curve's.
  float c1[256], c2[256], c3[256], c4[256], four[256], built[256];
  toneCurveNormalized(c1, 192, 20 * 0.49411765f);
  reflectedToneCurve(c2, 191, -10 * 0.5019608f);
  toneCurveNormalized(c3, 127.5f, 0);
  reflectedToneCurve(c4, 127.5f, 0);
  composeFourCurves(c1, c2, c3, c4, four);
  buildHighlightShadowCurve(built, 0, 0, 20, -10);
  for (int i = 0; i < 256; ++i) EXPECT_FLOAT_EQ(four[i], built[i]) << i;
}

}  // namespace
