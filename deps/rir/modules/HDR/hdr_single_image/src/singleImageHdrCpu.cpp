/*
 * Enhances one image on the CPU. The base class turns the input into a full-size BGRA image, a
 * work-size grey and its enhanced grey E; the code here stretches both greys to full size and
 * recolours the pixels with them. Both versions run estimate, colour step and finish in that
 * order, because colourTarget takes its size from the bgraFull_ the estimate fills. The colour
 * steps run in row bands that share read-only inputs and write only their own rows, so band order
 * has no effect. Intermediate images are members reused between calls, so an object can serve only
 * one call at a time.
 */
#include "singleImageHdrCpu.h"

#include <algorithm>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir {

namespace {

void ensure(cv::Mat& m, int rows, int cols, int type) {
  if (m.rows != rows || m.cols != cols || m.type() != type) m.create(rows, cols, type);
}

inline int clampByte(int v) { return v <= 0 ? 0 : (v >= 255 ? 255 : v); }

// Full-size colour loops: row bands in parallel.
template <class Body>
void rowBands(int rows, const Body& body) {
  // The body gets half-open row ranges [b, e), narrowed to int, which a cv::Mat row count fits.
  rir::isp::ParallelFor(rows, [&](int64_t b, int64_t e) { body(static_cast<int>(b), static_cast<int>(e)); });
}

}  // namespace

Status singleImageHdrCpu::init(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return Status(kInvalidParam);
  width_ = width;
  height_ = height;
  // width_ and height_ keep the full size; the base is set up for the work size, at which the
  // estimate runs.
  const cv::Size work = WorkSize(width, height);
  singleImageHdrBase::init(work.width, work.height);
  if (algVersion_ == 2) initV2Tables();
  return Status(kOk);
}

Status singleImageHdrCpu::hdrImage(const cv::Mat& src, cv::Mat& dst) {
  return algVersion_ == 1 ? hdrImageV1(src, dst) : hdrImageV2(src, dst);
}

// No frame is held back here: each call answers for its own src.
Status singleImageHdrCpu::hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) { return hdrImage(src, dst); }

// For YUV420, dst stays untouched until finish converts outBgra_ into it; for the other formats
// the colour step writes straight into dst and finish does nothing. The channel count chosen here
// is what the colour steps read back as cn.
cv::Mat& singleImageHdrCpu::colourTarget(cv::Mat& dst) {
  const int rows = bgraFull_.rows, cols = bgraFull_.cols;
  if (pixelFormat_ == kPixelYUV420) {
    ensure(outBgra_, rows, cols, CV_8UC4);
    return outBgra_;
  }
  ensure(dst, rows, cols, pixelFormat_ == kPixelBGR24 ? CV_8UC3 : CV_8UC4);
  return dst;
}

void singleImageHdrCpu::finish(cv::Mat& dst) {
  if (pixelFormat_ == kPixelYUV420) fromBgra(outBgra_, dst);
}

Status singleImageHdrCpu::hdrImageV1(const cv::Mat& src, cv::Mat& dst) {
  if (src.empty()) return Status(kEof);
  calcEnhancedGray(src, bgraFull_);
  applyEnhanceFused(bgraFull_, colourTarget(dst));
  finish(dst);
  return Status(kOk);
}

// Example for one channel: x = 100, grey 99, E 149, w 0.5. The divisor is 100, the ratio 1.0, the
// gain 150, so v = 150 and the output is 100 * 0.5 + 150 * 0.5 = 125. Both conversions to int
// truncate.
void enhanceRowV1Scalar(const uint8_t* p, const uint8_t* g, const float* e, uint8_t* o, int from, int to,
                        int cn, float keep, float w) {
  for (int x = from; x < to; x++) {
    const float d = static_cast<float>(g[x]) + 1.0f;
    const float gain = e[x] + 1.0f;
    const uint8_t* px = p + 4 * x;
    uint8_t* ox = o + cn * x;
    for (int c = 0; c < 3; c++) {
      // The division comes before the product with the gain. Float rounding depends on that order,
      // and the vector path and the two-pass form keep it too, so a change here has to be made in
      // all three.
      const float ratio = static_cast<float>(px[c]) / d;
      const int v = clampByte(static_cast<int>(gain * ratio));
      ox[c] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(px[c]) * keep + static_cast<float>(v) * w));
    }
    if (cn == 4) ox[3] = px[3];
  }
}

void enhanceRowV1(const uint8_t* p, const uint8_t* g, const float* e, uint8_t* o, int cols, int cn, float keep,
                  float w) {
  int x = 0;
#if CV_SIMD128
  const cv::v_float32x4 one = cv::v_setall_f32(1.0f), vkeep = cv::v_setall_f32(keep), vw = cv::v_setall_f32(w);
  const cv::v_int32x4 zero = cv::v_setzero_s32(), top = cv::v_setall_s32(255);
  // Only whole blocks of 16 run here, which keeps loads and stores inside the row. With cols = 35
  // the blocks cover pixels 0 to 31 and the scalar call below finishes 32 to 34.
  for (; x + 16 <= cols; x += 16) {
    cv::v_uint8x16 b, gr, r, a;
    cv::v_load_deinterleave(p + 4 * x, b, gr, r, a);
    const cv::v_uint8x16 grey = cv::v_load(g + x);
    // 16 pixels as four quarters of four lanes.
    cv::v_uint16x8 g16[2];
    cv::v_expand(grey, g16[0], g16[1]);
    cv::v_float32x4 d[4], gain[4];
    for (int q = 0; q < 4; q++) {
      cv::v_uint32x4 lo, hi;
      // q / 2 picks the half of eight pixels and q % 2 its low or high four, so quarter q holds
      // pixels 4q to 4q + 3, matching the load from e.
      cv::v_expand(g16[q / 2], lo, hi);
      d[q] = cv::v_cvt_f32(cv::v_reinterpret_as_s32(q % 2 == 0 ? lo : hi)) + one;
      gain[q] = cv::v_load(e + x + 4 * q) + one;
    }
    cv::v_uint8x16 outs[3];
    const cv::v_uint8x16 chans[3] = {b, gr, r};
    for (int c = 0; c < 3; c++) {
      cv::v_uint16x8 c16[2];
      cv::v_expand(chans[c], c16[0], c16[1]);
      cv::v_int32x4 res[4];
      for (int q = 0; q < 4; q++) {
        cv::v_uint32x4 lo, hi;
        cv::v_expand(c16[q / 2], lo, hi);
        const cv::v_float32x4 xf = cv::v_cvt_f32(cv::v_reinterpret_as_s32(q % 2 == 0 ? lo : hi));
        const cv::v_float32x4 ratio = xf / d[q];
        // v_trunc drops the fraction as the scalar cast does; a rounding conversion would turn
        // 149.7 into 150 instead of 149.
        const cv::v_int32x4 v = cv::v_min(cv::v_max(cv::v_trunc(gain[q] * ratio), zero), top);
        res[q] = cv::v_trunc(xf * vkeep + cv::v_cvt_f32(v) * vw);
      }
      // Both packs saturate, first to signed 16 bits, then to unsigned 8, and keep the lanes in
      // pixel order.
      outs[c] = cv::v_pack_u(cv::v_pack(res[0], res[1]), cv::v_pack(res[2], res[3]));
    }
    if (cn == 4) {
      cv::v_store_interleave(o + 4 * x, outs[0], outs[1], outs[2], a);
    } else {
      cv::v_store_interleave(o + 3 * x, outs[0], outs[1], outs[2]);
    }
  }
#endif
  enhanceRowV1Scalar(p, g, e, o, x, cols, cn, keep, w);
}

void singleImageHdrCpu::applyEnhanceFused(const cv::Mat& src, cv::Mat& out) {
  const int rows = src.rows, cols = src.cols, cn = out.channels();
  // The grey is interpolated in 8 bits and so lands on whole levels, while E keeps its fractions.
  cv::resize(grayLevels_[0], grayUp_, src.size(), 0, 0, cv::INTER_LINEAR);
  cv::resize(enhancedLum_, lumUp_, src.size(), 0, 0, cv::INTER_LINEAR);
  const float w = effectWeight_, keep = 1.0f - effectWeight_;
  rowBands(rows, [&](int r0, int r1) {
    for (int y = r0; y < r1; y++) {
      enhanceRowV1(src.ptr<uint8_t>(y), grayUp_.ptr<uint8_t>(y), lumUp_.ptr<float>(y), out.ptr<uint8_t>(y), cols,
                   cn, keep, w);
    }
  });
}

void singleImageHdrCpu::calcReflect() {
  const int rows = bgraFull_.rows, cols = bgraFull_.cols;
  // applyEnhance reads these ratios, so this pass has to run before it on the same frame.
  ensure(bgraRatio_, rows, cols, CV_32FC3);
  cv::resize(grayLevels_[0], grayUp_, bgraFull_.size(), 0, 0, cv::INTER_LINEAR);
  rowBands(rows, [&](int r0, int r1) {
    for (int y = r0; y < r1; y++) {
      const uint8_t* p = bgraFull_.ptr<uint8_t>(y);
      const uint8_t* g = grayUp_.ptr<uint8_t>(y);
      float* r = bgraRatio_.ptr<float>(y);
      for (int x = 0; x < cols; x++) {
        // The added 1 keeps the divisor at 1 or more, so a black grey needs no special case.
        const float d = static_cast<float>(g[x]) + 1.0f;
        r[3 * x] = static_cast<float>(p[4 * x]) / d;
        r[3 * x + 1] = static_cast<float>(p[4 * x + 1]) / d;
        r[3 * x + 2] = static_cast<float>(p[4 * x + 2]) / d;
      }
    }
  });
}

void singleImageHdrCpu::applyEnhance(const cv::Mat& src, cv::Mat& out) {
  const int rows = src.rows, cols = src.cols, cn = out.channels();
  cv::resize(enhancedLum_, lumUp_, src.size(), 0, 0, cv::INTER_LINEAR);
  const float w = effectWeight_, keep = 1.0f - effectWeight_;
  rowBands(rows, [&](int r0, int r1) {
    for (int y = r0; y < r1; y++) {
      const uint8_t* p = src.ptr<uint8_t>(y);
      const float* e = lumUp_.ptr<float>(y);
      const float* r = bgraRatio_.ptr<float>(y);
      uint8_t* o = out.ptr<uint8_t>(y);
      for (int x = 0; x < cols; x++, p += 4, o += cn, r += 3) {
        const float gain = e[x] + 1.0f;
        for (int c = 0; c < 3; c++) {
          const int v = clampByte(static_cast<int>(gain * r[c]));
          o[c] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(p[c]) * keep + static_cast<float>(v) * w));
        }
        if (cn == 4) o[3] = p[3];
      }
    }
  });
}

Status singleImageHdrCpu::hdrImageV2(const cv::Mat& src, cv::Mat& dst) {
  if (src.empty()) {
    LLOG(ERROR) << "input empty";
    return Status(kEof);
  }
  calcEnhancedGrayV2(src);
  applyEnhanceV2(bgraFull_, colourTarget(dst));
  finish(dst);
  return Status(kOk);
}

void singleImageHdrCpu::calcEnhancedGrayV2(const cv::Mat& src) {
  toBgraAndGray(src, grayLevels_[0], bgraFull_);
  enhancedGrayV2FromGray();
}

void singleImageHdrCpu::applyEnhanceV2(const cv::Mat& src, cv::Mat& out) {
  const int rows = src.rows, cols = src.cols, cn = out.channels();
  cv::resize(grayLevels_[0], grayUp_, src.size(), 0, 0, cv::INTER_LINEAR);
  cv::resize(enhancedLum_, lumUp_, src.size(), 0, 0, cv::INTER_LINEAR);
  const cv::Mat& table = channelGainTable_;
  rowBands(rows, [&](int r0, int r1) {
    for (int y = r0; y < r1; y++) {
      const uint8_t* p = src.ptr<uint8_t>(y);
      const uint8_t* iu = grayUp_.ptr<uint8_t>(y);
      const float* eu = lumUp_.ptr<float>(y);
      uint8_t* o = out.ptr<uint8_t>(y);
      for (int x = 0; x < cols; x++, p += 4, o += cn) {
        const int B = p[0], G = p[1], R = p[2];
        // E is cut to a whole level, so the gain is a quotient of two integers: E 149.8 over grey
        // 99 gives 150 / 100 = 1.5.
        const int e = static_cast<int>(eu[x]);
        float gain = static_cast<float>(e + 1) / static_cast<float>(iu[x] + 1);
        if (gain > 1.0f) {
          const int m = (B + G + R) / 3;
          // Row is the channel value, column the pixel's integer mean, both 0..255. An entry t
          // mixes the gain with 1: t = 1 keeps a gain of 1.5, t = 0.5 lowers it to 1.25, t = 0
          // leaves the channel as it is.
          const float tb = table.at<float>(B, m), tg = table.at<float>(G, m), tr = table.at<float>(R, m);
          const float gb = tb * gain + (1.0f - tb);
          const float gg = tg * gain + (1.0f - tg);
          const float gr = tr * gain + (1.0f - tr);
          // The smallest of the three applies to all channels, so the most restrictive one decides
          // and the ratios between B, G and R stay.
          gain = std::min(gb, std::min(gg, gr));
        } else if (e > 230) {
          // Pulls a gain of at most 1 back towards 1 as E nears white. With gain 0.8 and e = 245,
          // f is 0.4 and the gain becomes 0.16 * 0.8 + 0.84 = 0.968; at e = 255 it is exactly 1.
          // At e = 230 f would be 1, so the branch starts without a step.
          const float f = static_cast<float>(255 - e) / 25.0f;
          gain = f * f * gain + 1.0f - f * f;
        }
        float b = static_cast<float>(B) * gain, g = static_cast<float>(G) * gain,
              r = static_cast<float>(R) * gain;
        const float mx = std::max(g, std::max(b, r));
        if (mx > 255.0f) {
          // Scaling all three together keeps the hue where clamping each would shift it: 300 and
          // 150 become 255 and 127.5.
          const float s = 255.0f / mx;
          b *= s;
          g *= s;
          r *= s;
        }
        o[0] = static_cast<uint8_t>(clampByte(static_cast<int>(b + 0.5f)));
        o[1] = static_cast<uint8_t>(clampByte(static_cast<int>(g + 0.5f)));
        o[2] = static_cast<uint8_t>(clampByte(static_cast<int>(r + 0.5f)));
        if (cn == 4) o[3] = p[3];
      }
    }
  });
}

}  // namespace rir
