#include "singleImageHdrClKernels.h"

#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>

namespace rir::hdrcl {

namespace {

// One work item per full-size pixel. The work-size grey I (8-bit) and E
// (float, 0..255) are stretched to the frame exactly as the CPU back end
// stretches them: half-pixel centres, the grey in OpenCV's fixed point
// (weights in 1/2048, the vertical pass on 16-bit halves with a rounding
// shift by 2), E in float with no fused multiply-add. Then per colour
// channel c: v = (int)((E + 1) (c / (I + 1))) clamped to 0..255, out =
// (int)(c (1 - weight) + v weight); alpha passes.
constexpr const char kReflectAndEnhance[] = R"CLC(
#pragma OPENCL FP_CONTRACT OFF
__constant sampler_t samplerN = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

int greyAt(__read_only image2d_t img, int x, int y) {
  return (int)rint(read_imagef(img, samplerN, (int2)(x, y)).x * 255.0f);
}

__kernel void calcReflectAndEnhance(__read_only image2d_t srcImg, __read_only image2d_t iImg,
                                    __read_only image2d_t eImg, float weight,
                                    __write_only image2d_t dstImg, __global const int* taps) {
  const int x = get_global_id(0), y = get_global_id(1);
  const int W = get_image_width(srcImg), H = get_image_height(srcImg);
  if (x >= W || y >= H) return;
  const float4 c = rint(read_imagef(srcImg, samplerN, (int2)(x, y)) * 255.0f);
  __global const int* tx = taps + 3 * x;
  __global const int* ty = taps + 3 * (W + y);
  const int x0 = tx[0], y0 = ty[0];
  const int a0 = tx[1], a1 = 2048 - a0, b0 = ty[1], b1 = 2048 - b0;
  const int h0 = greyAt(iImg, x0, y0) * a0 + greyAt(iImg, x0 + 1, y0) * a1;
  const int h1 = greyAt(iImg, x0, y0 + 1) * a0 + greyAt(iImg, x0 + 1, y0 + 1) * a1;
  const int g = clamp(((((h0 >> 4) * b0) >> 16) + (((h1 >> 4) * b1) >> 16) + 2) >> 2, 0, 255);
  const float fx = as_float(tx[2]), fy = as_float(ty[2]);
  const float e0 = read_imagef(eImg, samplerN, (int2)(x0, y0)).x * (1.0f - fx) +
                   read_imagef(eImg, samplerN, (int2)(x0 + 1, y0)).x * fx;
  const float e1 = read_imagef(eImg, samplerN, (int2)(x0, y0 + 1)).x * (1.0f - fx) +
                   read_imagef(eImg, samplerN, (int2)(x0 + 1, y0 + 1)).x * fx;
  const float e = e0 * (1.0f - fy) + e1 * fy;
  const float d = (float)g + 1.0f, gain = e + 1.0f, keep = 1.0f - weight;
  const float cs[3] = {c.x, c.y, c.z};
  float o[3];
  for (int k = 0; k < 3; k++) {
    const int v = clamp((int)(gain * (cs[k] / d)), 0, 255);
    o[k] = (float)(int)(cs[k] * keep + (float)v * weight);
  }
  write_imagef(dstImg, (int2)(x, y), (float4)(o[0], o[1], o[2], c.w) / 255.0f);
}
)CLC";

// One work item per work-size pixel: the mean colour of its cell of the
// source (integer cell sizes, bounds rounded up), its grey 0.114 B + 0.587 G
// + 0.299 R and, with skinFlag, the skin confidence of the mean colour. A
// cell without texels (source smaller than the work image) takes the
// nearest texel.
constexpr const char kBgraToGray[] = R"CLC(
__constant sampler_t samplerG = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void convertBGRA2Gray(__read_only image2d_t srcImg, int skinFlag,
                               __write_only image2d_t iImg, __write_only image2d_t skinImg) {
  const int x = get_global_id(0), y = get_global_id(1);
  const int iW = get_image_width(iImg), iH = get_image_height(iImg);
  if (x >= iW || y >= iH) return;
  const int sW = get_image_width(srcImg), sH = get_image_height(srcImg);
  const float cellW = (float)(sW / iW), cellH = (float)(sH / iH);
  const int x0 = (int)ceil(x * cellW), x1 = (int)ceil((x + 1) * cellW);
  const int y0 = (int)ceil(y * cellH), y1 = (int)ceil((y + 1) * cellH);
  float4 sum = (float4)(0.0f);
  int count = 0;
  for (int yy = y0; yy < y1; yy++) {
    for (int xx = x0; xx < x1; xx++) {
      sum += read_imagef(srcImg, samplerG, (int2)(xx, yy));
      count++;
    }
  }
  float4 c;
  if (count > 0) {
    c = sum / (float)count;
  } else {
    c = read_imagef(srcImg, samplerG, (int2)((x * sW) / iW, (y * sH) / iH));
  }
  const float grey = 0.114f * c.x + 0.587f * c.y + 0.299f * c.z;
  write_imagef(iImg, (int2)(x, y), (float4)(grey, 0.0f, 0.0f, 0.0f));
  if (skinFlag != 0) {
    const float b = 255.0f * c.x, g = 255.0f * c.y, r = 255.0f * c.z;
    const float n = sqrt(r * r + g * g + b * b) + 0.001f;
    const float cosv = (0.71711814f * r + 0.50702041f * g + 0.47819653f * b) / n;
    const float wBright = clamp((n - 40.0f) / (60.0f - 40.0f), 0.0f, 1.0f);
    const float wSkin = clamp((cosv - 0.99f) / (0.993f - 0.99f), 0.0f, 1.0f);
    write_imagef(skinImg, (int2)(x, y), (float4)(wBright * wSkin, 0.0f, 0.0f, 0.0f));
  }
}
)CLC";

// OpenCV's linear taps along one axis (single-precision offsets from a
// double scale).
void axisTaps(int32_t src, int32_t dst, bool clampWeight, std::vector<int32_t>& out) {
  const double scale = static_cast<double>(src) / static_cast<double>(dst);
  for (int32_t d = 0; d < dst; d++) {
    float f = static_cast<float>((d + 0.5) * scale - 0.5);
    int32_t s = static_cast<int32_t>(std::floor(f));
    f -= static_cast<float>(s);
    if (clampWeight) {
      if (s < 0) {
        s = 0;
        f = 0.0f;
      }
      if (s >= src - 1) {
        s = src - 1;
        f = 0.0f;
      }
    }
    int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    out.push_back(s);
    out.push_back(cv::saturate_cast<int16_t>((1.0f - f) * 2048.0f));
    out.push_back(bits);
  }
}

}  // namespace

std::unordered_map<std::string, std::string> KernelSources() {
  return {{"calcReflectAndEnhance", kReflectAndEnhance}, {"convertBGRA2Gray", kBgraToGray}};
}

std::vector<int32_t> StretchTaps(int32_t workW, int32_t workH, int32_t frameW, int32_t frameH) {
  std::vector<int32_t> taps;
  taps.reserve(3 * static_cast<size_t>(frameW + frameH));
  axisTaps(workW, frameW, true, taps);
  axisTaps(workH, frameH, false, taps);
  return taps;
}

}  // namespace rir::hdrcl
