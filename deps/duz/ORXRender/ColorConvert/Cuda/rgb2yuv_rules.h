#pragma once
// The per-pixel rules of the RGBA-to-YUV kernels (BT.601, coefficients
// scaled by 256, rows Y, U, V by columns R, G, B), usable on the host and
// the device, and the launch shape: blocks of 512 threads, the grid rounded
// up so that every pixel has a thread.
#include <cstdint>

#ifdef __CUDACC__
#define ORXRENDER_HD __host__ __device__
#else
#define ORXRENDER_HD
#endif

namespace orxrender {
namespace cuda_rules {

constexpr int kRgb2Yuv_bt601_video_range[9] = {66, 129, 25, -38, -74, 112, 112, -94, -18};
constexpr int kRgb2Yuv_bt601_full_range[9] = {77, 150, 29, -43, -84, 127, 127, -106, -21};

constexpr int kThreadsPerBlock = 512;

inline int BlocksFor(int width, int height) {
  const long long pixels = static_cast<long long>(width) * height;
  return pixels <= 0 ? 0 : static_cast<int>((pixels + kThreadsPerBlock - 1) / kThreadsPerBlock);
}

ORXRENDER_HD inline uint8_t Clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// m: one of the tables; video: luma offset 16 (chroma is centred on 128 in
// both ranges).
ORXRENDER_HD inline void RgbToYuv(const int* m, bool video, int r, int g, int b, uint8_t* y, uint8_t* u, uint8_t* v) {
  *y = Clamp8(((m[0] * r + m[1] * g + m[2] * b + 128) >> 8) + (video ? 16 : 0));
  *u = Clamp8(((m[3] * r + m[4] * g + m[5] * b + 128) >> 8) + 128);
  *v = Clamp8(((m[6] * r + m[7] * g + m[8] * b + 128) >> 8) + 128);
}

}  // namespace cuda_rules
}  // namespace orxrender
