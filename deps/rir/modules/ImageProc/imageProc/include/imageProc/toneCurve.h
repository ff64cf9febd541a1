// The tone-curve toolkit behind the highlight and shadow adjustment.
//
// A curve is 256 floats indexed by the input level 0..255; each value is the
// output level, not rounded (it may stray slightly outside 0..255). All
// arithmetic is single precision. Every routine may be given the same table
// as input and output.
#pragma once

namespace rir::imageProc {

// Fills `values` with a curve through (0, 0), (a, f(a)) and (255, 255): a
// parabola of bend b below the knee a (its mirrored inverse for b < 0),
// then a power segment from the knee to (255, 255) that continues the
// parabola's value and slope. Entries whose level the parabola sends
// outside -1..256 keep what the table held.
void toneCurve(float values[256], float a, float b);

// toneCurve on a zero-filled table with the bend chosen so that the curve
// passes through (a, a + b): b / a² for b >= 0, b / (a + b)² for b < 0.
void toneCurveNormalized(float values[256], float a, float b);

// g(x) = 255 - f(255 - x): a bend around 191 becomes a bend around 64.
void reflectCurve(const float in[256], float out[256]);

// result[i] = outer evaluated at inner[i] (linear between the entries);
// entries whose inner value lies outside 0..255 keep their previous value.
void composeCurves(const float inner[256], const float outer[256], float result[256]);

// The curve of the highlight and shadow adjustment (mid-tone bends m and n,
// highlight h, shadow s): C1(C4(C3(C2(x)))) with
//   C1 = toneCurveNormalized(192, h × 126/255),
//   C2 = reflect(toneCurveNormalized(191, s × 128/255)),
//   C3 = toneCurveNormalized(127.5, m), C4 = reflect(toneCurveNormalized(127.5, n)).
void buildHighlightShadowCurve(float values[256], float m, float n, float h, float s);

// The power segment of toneCurve from the knee (a, d) with slope k to
// (255, 255): values[h] = 255 + scale × ((h / 100)^exponent - 2.55^exponent)
// = offset + scale × (h / 100)^exponent.
struct ToneSegment {
  float exponent = 1.0f;
  float scale = 100.0f;
  float offset = 0.0f;  // 255 - 2.55^exponent × scale
};
// k × a × ((255 / a)^p - 1) / p - (255 - d): the residual of the exponent p.
float toneSegmentResidual(float a, float d, float k, float p);
// The exponent found by 100 halving steps from -1 (step 0.97), and the
// segment's constants.
ToneSegment toneSegment(float a, float d, float k);

// Identity on levels 0..127; 127.5 + 0.5 × C[2x - 255] on 128..255, with
// C = toneCurveNormalized(a, b).
void halfToneCurve(float values[256], float a, float b);
// reflect(toneCurveNormalized(a, b)).
void reflectedToneCurve(float values[256], float a, float b);
// reflect(halfToneCurve(a, b)).
void reflectedHalfToneCurve(float values[256], float a, float b);
// reflect(toneCurveNormalized(255 - a, a / 127.5 × b)).
void mirroredToneCurve(float values[256], float a, float b);
// toneCurveNormalized(a, (255 - a) / 127.5 × b).
void scaledToneCurve(float values[256], float a, float b);
// result = c1(c4(c3(c2(x)))), starting from a zero-filled result.
void composeFourCurves(const float c1[256], const float c2[256], const float c3[256], const float c4[256],
                       float result[256]);

}  // namespace rir::imageProc
