/*
 * Brightens a BGR frame in place by its gain map, in bands of rows that may run in parallel.
 * applyGainFrame checks types, size and continuity once and hands the rows to applyGainVector,
 * which works in whole vector steps and leaves the last pixels to applyGainScalar. Both must round
 * and saturate alike, or the result would depend on the frame width.
 */
#include "apply_gain.h"

#include <opencv2/core/hal/intrin.hpp>

namespace rir::night {

void applyGainScalar(uint8_t* bgr, const float* gain, size_t n, float k) {
  for (size_t i = 0; i < n; ++i) {
    const float g = gain[i];
    // With k = 63.75 and g = 1.5, a byte of 100 becomes 150 + 31.875, rounded to 182.
    const float offset = (g - 1.0f) * k;
    uint8_t* p = bgr + 3 * i;
    for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uint8_t>(cvRound(static_cast<float>(p[c]) * g + offset));
  }
}

void applyGainVector(uint8_t* bgr, const float* gain, size_t n, float k) {
  size_t i = 0;
#if CV_SIMD
  constexpr size_t lanes = cv::v_uint8::nlanes;  // pixels per step
  constexpr size_t fl = cv::v_float32::nlanes;
  const cv::v_float32 vk = cv::vx_setall_f32(k), one = cv::vx_setall_f32(1.0f);
  for (; i + lanes <= n; i += lanes) {
    cv::v_uint8 ch[3];
    cv::v_load_deinterleave(bgr + 3 * i, ch[0], ch[1], ch[2]);
    cv::v_float32 g[4], off[4];
    for (size_t q = 0; q < 4; ++q) {
      g[q] = cv::vx_load(gain + i + q * fl);
      off[q] = (g[q] - one) * vk;
    }
    for (int c = 0; c < 3; ++c) {
      cv::v_uint16 h0, h1;
      cv::v_expand(ch[c], h0, h1);
      cv::v_uint32 w[4];
      cv::v_expand(h0, w[0], w[1]);
      cv::v_expand(h1, w[2], w[3]);
      cv::v_int32 r[4];
      for (size_t q = 0; q < 4; ++q)
        r[q] = cv::v_round(cv::v_cvt_f32(cv::v_reinterpret_as_s32(w[q])) * g[q] + off[q]);
      // Both packs saturate, first to 16 bits and then to 0 .. 255, which matches the scalar
      // saturate_cast.
      ch[c] = cv::v_pack_u(cv::v_pack(r[0], r[1]), cv::v_pack(r[2], r[3]));
    }
    cv::v_store_interleave(bgr + 3 * i, ch[0], ch[1], ch[2]);
  }
  cv::vx_cleanup();
#endif
  // Takes the remaining n - i pixels, or the whole row when CV_SIMD is off and i is still 0.
  applyGainScalar(bgr + 3 * i, gain + i, n - i, k);
}

void applyGainFrame(cv::Mat& frame, const cv::Mat& gain, float k) {
  CV_Assert(frame.type() == CV_8UC3 && gain.type() == CV_32FC1 && frame.size() == gain.size() &&
            frame.isContinuous() && gain.isContinuous());
  const int rows = frame.rows;
  const size_t cols = static_cast<size_t>(frame.cols);
  cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& r) {
    for (int y = r.start; y < r.end; ++y) applyGainVector(frame.ptr<uint8_t>(y), gain.ptr<float>(y), cols, k);
  }, std::max(1, rows / 16));
}

}  // namespace rir::night
