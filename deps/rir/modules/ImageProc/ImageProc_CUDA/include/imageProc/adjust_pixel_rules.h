// Per-pixel rules of the photo adjustments' GPU kernels, one text for three
// compilers: plain C++ on the host (where the tests check them against the
// CPU formulas), __host__ __device__ under nvcc, and OpenCL C (the OpenCL
// programs are built from this very text, see ImageProc_OPENCL). So the
// rules use only int, float, a small struct and the ternary operator, and
// return values before the back end's conversion to 8 or 16 bits: the CUDA
// kernels round to nearest (ties to even), the OpenCL kernels truncate.
// Rules that read images take pointers in COR_IP_GLOBAL memory (OpenCL's
// __global, nothing elsewhere) with their strides in elements.
#ifdef __cplusplus
#pragma once
#if defined(__CUDACC__)
#define COR_IP_HD __host__ __device__ inline
#else
#define COR_IP_HD inline
#endif
#ifndef COR_IP_GLOBAL
#define COR_IP_GLOBAL
#endif
namespace rir::cudaImageProc::rules {
#endif

// Three channel values, blue, green, red.
typedef struct {
  float b;
  float g;
  float r;
} CorIpBgr;

COR_IP_HD CorIpBgr corIpBgr(float b, float g, float r) {
  CorIpBgr p;
  p.b = b;
  p.g = g;
  p.r = r;
  return p;
}

// Brightness and contrast: mid + (v - mid) × percent + brightness (mid 127.5
// for 8-bit, 511.5 for 16-bit images).
COR_IP_HD float brightnessContrastLevel(float v, float mid, float percent, float brightness) {
  return mid + (v - mid) * percent + brightness;
}

// One channel X' of the tint shift, blended towards its overlay with the
// warm colour value w: (X' (1 - t) + overlay t) × 255 + 0.5.
COR_IP_HD float warmBlend(float x, float w, float temperature) {
  const float o = x < 0.5f ? 2.0f * x * w : 1.0f - 2.0f * (1.0f - x) * (1.0f - w);
  return ((1.0f - temperature) * x + temperature * o) * 255.0f + 0.5f;
}

// Tint (a shift of Q in YIQ, Q kept in ±0.5226) and temperature (the warm
// blend, warm colour B 0, G 0.54, R 0.93) of one 8-bit pixel.
COR_IP_HD CorIpBgr tintTemperaturePixel(float b8, float g8, float r8, float tint, float temperature) {
  const float B = b8 / 255.0f, G = g8 / 255.0f, R = r8 / 255.0f;
  const float Y = 0.299f * R + 0.587f * G + 0.114f * B;
  const float I = 0.596f * R - 0.274f * G - 0.322f * B;
  float Q = 0.212f * R - 0.523f * G + 0.311f * B + tint * 0.05226f;
  Q = Q < -0.5226f ? -0.5226f : (Q > 0.5226f ? 0.5226f : Q);
  return corIpBgr(warmBlend(Y - 1.105f * I + 1.702f * Q, 0.0f, temperature),
                  warmBlend(Y - 0.272f * I - 0.647f * Q, 0.54f, temperature),
                  warmBlend(Y + 0.956f * I + 0.621f * Q, 0.93f, temperature));
}

// The tone table's entry of a level: curve[v] + 0.5.
COR_IP_HD float toneLevel(float curveValue) { return curveValue + 0.5f; }

// Saturation by percent p of one 8-bit pixel; a grey pixel comes back as it
// is (its values convert to themselves on every back end).
COR_IP_HD CorIpBgr saturationPixel(float b, float g, float r, float p) {
  const float mx = b > g ? (b > r ? b : r) : (g > r ? g : r);
  const float mn = b < g ? (b < r ? b : r) : (g < r ? g : r);
  const float delta = (mx - mn) / 255.0f;
  if (delta == 0.0f) return corIpBgr(b, g, r);
  const float value = (mx + mn) / 255.0f;
  const float L = value / 2.0f;
  const float m = L * 255.0f;
  if (p >= 0.0f) {
    const float S = L < 0.5f ? delta / value : delta / (2.0f - value);
    float alpha = S + p >= 1.0f ? S : 1.0f - p;
    alpha = 1.0f / alpha - 1.0f;
    return corIpBgr(b + (b - m) * alpha, g + (g - m) * alpha, r + (r - m) * alpha);
  }
  const float k = 1.0f + p;
  return corIpBgr(m + (b - m) * k, m + (g - m) * k, m + (r - m) * k);
}

// Index j of a row or column of n elements, reflected around the ends
// without repeating them (-1 reads 1, n reads n - 2) until it lies inside:
// windows wider than the image stay on it, a single element reads itself.
COR_IP_HD int reflectIndex(int j, int n) {
  if (n <= 1) return 0;
  while (j < 0 || j >= n) j = j < 0 ? -j : 2 * n - 2 - j;
  return j;
}

// The horizontal pass of the separable blur at pixel x of a row of three
// 8-bit channels: the sums of the taps (taps[i × tapStride], klen of them,
// centred on x) over the reflected neighbours, kept in float. With taps on
// OpenCV's fixed-point grid (multiples of 1/256) every sum is exact.
COR_IP_HD CorIpBgr blurAcross(COR_IP_GLOBAL const unsigned char* row, int x, int width,
                              COR_IP_GLOBAL const float* taps, int tapStride, int klen) {
  const int r = klen / 2;
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
  for (int i = -r; i <= r; ++i) {
    COR_IP_GLOBAL const unsigned char* p = row + 3 * reflectIndex(x + i, width);
    const float w = taps[(i + r) * tapStride];
    s0 += (float)p[0] * w;
    s1 += (float)p[1] * w;
    s2 += (float)p[2] * w;
  }
  return corIpBgr(s0, s1, s2);
}

// The vertical pass at row y over the horizontal sums: column points at
// pixel (x, 0) of a float image whose rows are rowStride floats apart. The
// sums are exact, so rounding half up (blurLevel) gives OpenCV's bytes.
COR_IP_HD CorIpBgr blurDown(COR_IP_GLOBAL const float* column, int y, int height, int rowStride,
                            COR_IP_GLOBAL const float* taps, int tapStride, int klen) {
  const int r = klen / 2;
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
  for (int i = -r; i <= r; ++i) {
    COR_IP_GLOBAL const float* p = column + reflectIndex(y + i, height) * rowStride;
    const float w = taps[(i + r) * tapStride];
    s0 += p[0] * w;
    s1 += p[1] * w;
    s2 += p[2] * w;
  }
  return corIpBgr(s0, s1, s2);
}

// A blurred sum rounded half up (sums are never negative), before
// saturation.
COR_IP_HD int blurLevel(float sum) { return (int)(sum + 0.5f); }

// Per channel maximum and minimum over the kx × ky window around (x, y)
// (its part on the image: reflected reads land inside the window) of an
// 8-bit three-channel image whose rows are rowStride bytes apart.
typedef struct {
  CorIpBgr hi;
  CorIpBgr lo;
} CorIpRange;

COR_IP_HD CorIpRange localRange(COR_IP_GLOBAL const unsigned char* image, int rowStride, int x, int y, int width,
                                int height, int kx, int ky) {
  const int rx = kx / 2, ry = ky / 2;
  int h0 = 0, h1 = 0, h2 = 0, l0 = 255, l1 = 255, l2 = 255;
  for (int dy = -ry; dy <= ry; ++dy) {
    COR_IP_GLOBAL const unsigned char* row = image + reflectIndex(y + dy, height) * rowStride;
    for (int dx = -rx; dx <= rx; ++dx) {
      COR_IP_GLOBAL const unsigned char* p = row + 3 * reflectIndex(x + dx, width);
      const int v0 = p[0], v1 = p[1], v2 = p[2];
      h0 = v0 > h0 ? v0 : h0;
      h1 = v1 > h1 ? v1 : h1;
      h2 = v2 > h2 ? v2 : h2;
      l0 = v0 < l0 ? v0 : l0;
      l1 = v1 < l1 ? v1 : l1;
      l2 = v2 < l2 ? v2 : l2;
    }
  }
  CorIpRange range;
  range.hi = corIpBgr((float)h0, (float)h1, (float)h2);
  range.lo = corIpBgr((float)l0, (float)l1, (float)l2);
  return range;
}

// Clarity's combination: amount × v + (1 - amount) × blurred, truncated
// toward zero, then raised to the local minimum less the threshold and
// lowered to the local maximum (as the CPU path clamps); the caller
// saturates to the element type.
COR_IP_HD int clarityLevel(float v, float blurred, int mx, int mn, float amount, int threshold) {
  int t = (int)(amount * v + (1.0f - amount) * blurred);
  const int lo = mn - threshold;
  t = t > lo ? t : lo;
  return t < mx ? t : mx;
}

// Grey of an 8-bit pixel as OpenCV's BGR-to-grey conversion gives it
// (fixed point, 15 fraction bits, rounded).
COR_IP_HD int greyLevel(int b, int g, int r) { return (b * 3735 + g * 19235 + r * 9798 + 16384) >> 15; }

// The unsharp mask touches a pixel only where its grey and the blurred grey
// differ by more than the threshold.
COR_IP_HD int unsharpSelected(int grey, int greyBlurred, int threshold) {
  const int d = grey - greyBlurred;
  return (d < 0 ? -d : d) > threshold;
}

// (1 + amount) × v - amount × blurred, before conversion.
COR_IP_HD float unsharpSharp(float v, float blurred, float amount) {
  return (1.0f + amount) * v - amount * blurred;
}

// The converted sharp value blended back by the grey weight: dark pixels
// take nearly all of the sharpening, bright ones little.
COR_IP_HD float unsharpLevel(float sharp, float v, int grey) {
  const float w = (float)grey / 255.0f;
  return sharp * (1.0f - w) + v * w;
}

#ifdef __cplusplus
}  // namespace rir::cudaImageProc::rules
#endif
