// OpenCL C kernels of the photo adjustments. Each program is this file's
// section for it (between its "//@ name" line and the next one), preceded by
// the per-pixel rules (imageProc/adjust_pixel_rules.h) and, for the
// brightness program, the defines of its element type. Images are tightly
// packed, three elements per pixel, pixel (x, y) at (y * width + x) * 3.
//@ brightness
__kernel void kernel_brightnessConstrast(__global const PIX* src, __global PIX* dst, int width, int height,
                                         float percent, float brightness) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * 3;
  for (int c = 0; c < 3; ++c)
    dst[i + c] = CONV(brightnessContrastLevel((float)src[i + c], MID, percent, brightness));
}
//@ filters
// Horizontal pass: float sums (exact with the fixed-point taps).
__kernel void kernel_gausssianBlurX_uchar3(__global const uchar* src, __global float* dst,
                                           __global const float* kern, int width, int height, int klen) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const CorIpBgr s = blurAcross(src + y * width * 3, x, width, kern, 1, klen);
  const int o = (y * width + x) * 3;
  dst[o] = s.b;
  dst[o + 1] = s.g;
  dst[o + 2] = s.r;
}
// Vertical pass from the horizontal sums, rounded half up.
__kernel void kernel_gausssianBlurY_uchar3(__global const float* src, __global uchar* dst,
                                           __global const float* kern, int width, int height, int klen) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const CorIpBgr s = blurDown(src + x * 3, y, height, width * 3, kern, 1, klen);
  const int o = (y * width + x) * 3;
  dst[o] = convert_uchar_sat(blurLevel(s.b));
  dst[o + 1] = convert_uchar_sat(blurLevel(s.g));
  dst[o + 2] = convert_uchar_sat(blurLevel(s.r));
}
__kernel void kernel_dilateErode(__global const uchar* src, __global uchar* maximum, __global uchar* minimum,
                                 int width, int height, int kxWidth, int kyWidth) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const CorIpRange r = localRange(src, width * 3, x, y, width, height, kxWidth, kyWidth);
  const int o = (y * width + x) * 3;
  maximum[o] = (uchar)r.hi.b;
  maximum[o + 1] = (uchar)r.hi.g;
  maximum[o + 2] = (uchar)r.hi.r;
  minimum[o] = (uchar)r.lo.b;
  minimum[o + 1] = (uchar)r.lo.g;
  minimum[o + 2] = (uchar)r.lo.r;
}
__kernel void kernel_clarity(__global const uchar* src, __global const uchar* blurred,
                             __global const uchar* maximum, __global const uchar* minimum, __global uchar* dst,
                             int width, int height, float amount, int threshold) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * 3;
  for (int c = 0; c < 3; ++c)
    dst[i + c] = convert_uchar_sat(clarityLevel((float)src[i + c], (float)blurred[i + c], maximum[i + c],
                                                minimum[i + c], amount, threshold));
}
//@ tint
__kernel void kernel_colortTintAndTemperature(__global const uchar* src, __global uchar* dst, int width,
                                              int height, float tint, float temperature) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * 3;
  const CorIpBgr p = tintTemperaturePixel(src[i], src[i + 1], src[i + 2], tint, temperature);
  dst[i] = convert_uchar_sat(p.b);
  dst[i + 1] = convert_uchar_sat(p.g);
  dst[i + 2] = convert_uchar_sat(p.r);
}
//@ tone
__kernel void kernel_highlightAndShadow(__global const uchar* src, __global uchar* dst, __global const float* table,
                                        int width, int height) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * 3;
  for (int c = 0; c < 3; ++c) dst[i + c] = convert_uchar_sat(toneLevel(table[src[i + c]]));
}
//@ saturation
__kernel void kernel_saturation(__global const uchar* src, __global uchar* dst, int width, int height,
                                float percent) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = (y * width + x) * 3;
  const CorIpBgr p = saturationPixel(src[i], src[i + 1], src[i + 2], percent);
  dst[i] = convert_uchar_sat(p.b);
  dst[i + 1] = convert_uchar_sat(p.g);
  dst[i + 2] = convert_uchar_sat(p.r);
}
//@ unsharp
__kernel void kernel_unsharpMask(__global const uchar* src, __global const uchar* blurred,
                                 __global const uchar* grey, __global const uchar* greyBlurred,
                                 __global uchar* dst, int width, int height, float amount, int threshold) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int p = y * width + x;
  if (!unsharpSelected(grey[p], greyBlurred[p], threshold)) return;
  for (int c = 3 * p; c < 3 * p + 3; ++c) {
    const float v = src[c];
    const float sharp = (float)convert_uchar_sat(unsharpSharp(v, blurred[c], amount));
    dst[c] = convert_uchar_sat(unsharpLevel(sharp, v, grey[p]));
  }
}
