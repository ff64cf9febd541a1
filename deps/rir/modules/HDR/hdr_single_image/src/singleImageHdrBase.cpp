/*
 * Computes the enhanced grey image on the CPU, the part of single-image HDR that the back ends
 * build on. The reduced grey becomes three levels (original, brightened and detail-boosted), which
 * are weighted by exposure and fused through pyramids into enhancedLum_. calcEnhancedGray and
 * enhancedGrayV2FromGray are the two sequences over these steps and differ in the brightening
 * curve and the final correction. Both work in member buffers that init must have sized, so one
 * object handles one frame at a time.
 */
#include "hdr_single_image/singleImageHdrBase.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir {

namespace {

constexpr float kCurveScale = 162.33803f;  // 255 / (pi / 2)
constexpr float kTruncationGuard = 1e-4f;
constexpr int kBoxSize = 43;
// Added to a variance measured on the 0 to 1 scale: a window with variance 0.01 gets a = 0.5, one
// with 0.09 gets 0.9.
constexpr float kGuidedEps = 0.01f;
constexpr float kWeightFloor = 0.005f;
constexpr float kSkinCosineSpan = 0.0029999614f;

// The loops of the steps: TBB with automatic partitioning (grain 1); in
// ThreadSanitizer builds on threads the sanitizer can follow.
template <class Body>
void parallelRange(int n, const Body& body) {
  rir::isp::ParallelFor(n, [&](int64_t b, int64_t e) { body(static_cast<int>(b), static_cast<int>(e)); });
}

// Normalised, so the result is the mean of the 43 x 43 window; the odd size keeps the window
// centred on its pixel.
void boxFilter43(const cv::Mat& src, cv::Mat& dst) {
  cv::boxFilter(src, dst, CV_32F, cv::Size(kBoxSize, kBoxSize), cv::Point(-1, -1), true,
                cv::BORDER_DEFAULT);
}

// Keeps a buffer of the right shape between frames. A new one is not cleared, but it is
// continuous, which the loops that index whole images through one pointer need.
void ensure(cv::Mat& m, int rows, int cols, int type) {
  if (m.rows != rows || m.cols != cols || m.type() != type) m.create(rows, cols, type);
}

}  // namespace

// The GpuMem and shared entry points here are defaults for back ends that do not override them;
// they do no work.
Status singleImageHdrBase::init(const GpuMem&, const GpuMem&) { return Status(kOk); }

Status singleImageHdrBase::hdrImage(const GpuMem&, const GpuMem&) { return Status(kOk); }

// singleImageHdr::gpuFrame reads this kUnsupport as the sign to undo its set-up state.
Status singleImageHdrBase::hdrVideoFrame(const GpuMem&, const GpuMem&) {
  return Status(kUnsupport, "unsupported by this compute type");
}

Status singleImageHdrBase::SetSharedResource(const std::vector<GpuMem>&, const GpuMem&) {
  return Status(kOk);
}

Status singleImageHdrBase::UpdateSharedResouce(bool) { return Status(kOk); }

// The arguments are the size of the work images, which a back end may have reduced from the frame
// with WorkSize.
Status singleImageHdrBase::init(int32_t width, int32_t height) {
  smallWidth_ = width;
  smallHeight_ = height;
  grayLevels_.resize(3);
  fuseWeights_.resize(3);
  wellExposedLuts_.assign(3, std::vector<float>(256));
  for (int i = 0; i < 3; i++) {
    ensure(grayLevels_[i], height, width, CV_8UC1);
    ensure(fuseWeights_[i], height, width, CV_32FC1);
  }
  ensure(enhancedLum_, height, width, CV_32FC1);
  ensure(skinConf_, height, width, CV_32FC1);
  for (int i = 0; i < 256; i++) {
    const float x = static_cast<float>(i) / 255.0f;
    const float d = x - 0.5f;
    // Well-exposed weights peak at mid grey. The original level has the wider curve: at black it
    // still gets exp(-0.25 / 0.18) = 0.249, the other two exp(-2) = 0.135, so very dark and very
    // bright pixels lean towards the original.
    wellExposedLuts_[0][i] = std::exp(d * d / -0.18f);
    wellExposedLuts_[1][i] = wellExposedLuts_[2][i] = std::exp(d * d * -8.0f);
  }
  return Status(kOk);
}

Status singleImageHdrBase::setPixelFormat(int32_t format) {
  if (format == kPixelBGR24 || format == kPixelBGRA32 || format == kPixelYUV420) {
    pixelFormat_ = format;
    LLOG(INFO) << "set pixformt:" << PixelFormatName(format);
    return Status(kOk);
  }
  LLOG(VERBOSE) << "unsupport pixexl format:" << PixelFormatName(format);
  return Status(kInvalidParam, "unsupport pixel format");
}

Status singleImageHdrBase::SetEnableSkin(bool enable) {
  // init allocates enhancedLum_, so a non-empty image means that set-up has already run.
  if (!enhancedLum_.empty()) {
    static const char* kText = "SetEnableSkin(bool) should be called before init";
    LLOG(VERBOSE) << kText;
    return Status(kException, kText);
  }
  enableSkin_ = enable;
  return Status(kOk);
}

cv::Size singleImageHdrBase::WorkSize(int32_t width, int32_t height) {
  // Scales the longer side to 480, rounds to the nearest integer and then goes down to an even
  // number. For 1280 x 722 the scale is 0.375: 270.75 rounds to 271 and becomes 270, giving 480 x
  // 270. Smaller frames are enlarged. The longer side must be above zero.
  const float scale = 480.0f / static_cast<float>(std::max(width, height));
  const int w = 2 * (static_cast<int>(static_cast<float>(width) * scale + 0.5f) / 2);
  const int h = 2 * (static_cast<int>(static_cast<float>(height) * scale + 0.5f) / 2);
  return cv::Size(w, h);
}

// Builds an arctangent curve whose rise per entry is limited. mean is on the 0 to 255 scale: 100
// gives k = 9.01, so entry 1 would be 5.7 but is held to 4, and entry 2 is held to 8.
std::array<uint8_t, 256> singleImageHdrBase::BrightenCurve(float mean, int32_t effectLevel) {
  float k = (1.0f - mean) / mean + 10.0f;  // a black image gives an infinite k
  float step = 4.0f;
  if (effectLevel == kEffectSoft) {
    k = (k + 1.0f) * 0.5f;
    // The running value is an integer, so a limit of 2.5 lets the soft curve climb by 2 per entry.
    step = 2.5f;
  }
  std::array<uint8_t, 256> table{};
  int prev = 0;
  // Starts at 1 because entry 0 is already 0, and with an infinite k the product for 0 would be
  // NaN.
  for (int i = 1; i < 256; i++) {
    const float v = std::min(std::atan(static_cast<float>(i) / 255.0f * k) * kCurveScale, 255.0f);
    // Truncating; the guard keeps the curve's top at 255 (the single-precision
    // scale times atan's limit falls 2e-5 short of it).
    prev = static_cast<int>(static_cast<float>(prev) + std::min(step, v - static_cast<float>(prev)) +
                            kTruncationGuard);
    table[i] = static_cast<uint8_t>(std::clamp(prev, 0, 255));
  }
  return table;
}

// gray must already have the work size, since its own size is the target of the reduction. bgraOut
// receives the full-size frame in BGRA whatever the input format.
void singleImageHdrBase::toBgraAndGray(const cv::Mat& src, cv::Mat& gray, cv::Mat& bgraOut) {
  if (pixelFormat_ == kPixelBGRA32) {
    src.copyTo(bgraOut);
  } else if (pixelFormat_ == kPixelYUV420) {
    cv::cvtColor(src, bgraOut, cv::COLOR_YUV2BGRA_I420);
  } else {
    cv::cvtColor(src, bgraOut, cv::COLOR_BGR2BGRA);
  }
  if (!enableSkin_) {
    cv::cvtColor(bgraOut, fullGray_, cv::COLOR_BGRA2GRAY);
    cv::resize(fullGray_, gray, gray.size(), 0, 0, cv::INTER_AREA);
  } else {
    // With skin detection the colours are reduced first, because calcSkinConfidence needs a BGRA
    // image of the work size. The grey is then made from that same image.
    cv::resize(bgraOut, smallBgra_, gray.size(), 0, 0, cv::INTER_AREA);
    cv::cvtColor(smallBgra_, gray, cv::COLOR_BGRA2GRAY);
    calcSkinConfidence(smallBgra_, skinConf_);
  }
}

// Confidence is the product of two ramps. Brightness rises from 0 at a colour length of 40 to 1 at
// 60, so a length of 50 gives 0.5. Colour rises with the cosine between the pixel and a fixed BGR
// direction, from 0 at 0.99 to 1 at about 0.993.
void singleImageHdrBase::calcSkinConfidence(const cv::Mat& smallBgra, cv::Mat& conf) {
  if (conf.empty()) conf = cv::Mat::zeros(smallBgra.size(), CV_32FC1);
  CV_Assert(smallBgra.type() == CV_8UC4 && conf.size() == smallBgra.size() && conf.type() == CV_32FC1);
  parallelRange(smallBgra.rows, [&](int r0, int r1) {
    for (int y = r0; y < r1; y++) {
      const uint8_t* p = smallBgra.ptr<uint8_t>(y);
      float* c = conf.ptr<float>(y);
      for (int x = 0; x < smallBgra.cols; x++, p += 4) {
        const float b = p[0], g = p[1], r = p[2];
        // The small constant keeps the division below defined for a black pixel.
        const float n = std::sqrt(b * b + g * g + r * r) + 0.001f;
        const float bright = std::clamp((n - 40.0f) / 20.0f, 0.0f, 1.0f);
        const float cosine = (0.47819653f * b + 0.50702041f * g + 0.71711814f * r) / n;
        const float colour = std::clamp((cosine - 0.99f) / kSkinCosineSpan, 0.0f, 1.0f);
        c[x] = colour * bright;
      }
    }
  });
}

void singleImageHdrBase::calcEnhancedGray(const cv::Mat& src, cv::Mat& bgraOut) {
  cv::Mat& g0 = grayLevels_[0];
  // With an empty src the grey already in grayLevels_[0] is used, so the caller must have filled
  // it, along with skinConf_ when skin handling is on.
  if (!src.empty()) toBgraAndGray(src, g0, bgraOut);
  const float mean = static_cast<float>(cv::mean(g0)[0]);
  const std::array<uint8_t, 256> curve = BrightenCurve(mean, effectLevel_);
  // The Mat wraps the curve's memory without copying it; cv::LUT only reads it.
  cv::LUT(g0, cv::Mat(1, 256, CV_8UC1, const_cast<uint8_t*>(curve.data())), grayLevels_[1]);
  detailBoost(g0, grayLevels_[2]);
  computeFuseWeights(grayLevels_, fuseWeights_);
  if (enableSkin_) attenuateSkinWeights(fuseWeights_, skinConf_);
  // fuseLevels adds to this image, so the sum of the previous frame has to be cleared first.
  enhancedLum_.setTo(0);
  fuseLevels(grayLevels_, fuseWeights_, enhancedLum_);
  normalizeFused(g0, enhancedLum_);
  blendDetail(grayLevels_[2], enhancedLum_);
}

// Splits the grey into a smooth base and detail with a guided filter that uses the image as its
// own guide, then amplifies the distance from the base. Windows with low variance are smoothed,
// while strong edges stay in the base and are not amplified as detail.
void singleImageHdrBase::detailBoost(const cv::Mat& gray, cv::Mat& out) {
  CV_Assert(gray.type() == CV_8UC1);
  const int rows = gray.rows, cols = gray.cols;
  for (cv::Mat* m : {&gfInput_, &gfMeanI_, &gfCorrI_, &gfVarI_, &gfA_, &gfB_, &gfMeanA_, &gfMeanB_,
                     &gfBase_, &gfDetail_, &boxScratch_}) {
    ensure(*m, rows, cols, CV_32FC1);
  }
  // D.1: I in [0, 1], and I x 255 for the detail step.
  gray.convertTo(gfInput_, CV_32F, 1.0 / 255.0);
  // Has to be taken before D.5, which overwrites gfInput_ with the filtered image.
  gfInput_.convertTo(gfDetail_, CV_32F, 255.0);
  // D.2: mean of I and of I x I, together.
  rir::isp::ParallelInvoke([&] { boxFilter43(gfInput_, gfMeanI_); },
                       [&] {
                         cv::multiply(gfInput_, gfInput_, boxScratch_);
                         boxFilter43(boxScratch_, gfCorrI_);
                       });
  // D.3: variance, a and b.
  const int n = rows * cols;
  {
    const float* meanI = gfMeanI_.ptr<float>();
    const float* corrI = gfCorrI_.ptr<float>();
    float* var = gfVarI_.ptr<float>();
    float* a = gfA_.ptr<float>();
    float* b = gfB_.ptr<float>();
    parallelRange(rows, [&](int r0, int r1) {
      for (int i = r0 * cols; i < r1 * cols; i++) {
        var[i] = corrI[i] - meanI[i] * meanI[i];
        a[i] = var[i] / (var[i] + kGuidedEps);
        b[i] = meanI[i] - a[i] * meanI[i];
      }
    });
  }
  // D.4: means of a and b, together.
  rir::isp::ParallelInvoke([&] { boxFilter43(gfA_, gfMeanA_); }, [&] { boxFilter43(gfB_, gfMeanB_); });
  // D.5: q = mean(a) I + mean(b), times 255; the base is a copy of it.
  {
    const float* ma = gfMeanA_.ptr<float>();
    const float* mb = gfMeanB_.ptr<float>();
    float* q = gfInput_.ptr<float>();
    float* base = gfBase_.ptr<float>();
    parallelRange(rows, [&](int r0, int r1) {
      for (int i = r0 * cols; i < r1 * cols; i++) {
        q[i] = (ma[i] * q[i] + mb[i]) * 255.0f;
        base[i] = q[i];
      }
    });
  }
  // D.6, D.7: bounded detail gain around the contrast-raised base.
  const float g = effectLevel_ == kEffectSoft ? 2.5f : 4.0f;
  {
    float* v = gfDetail_.ptr<float>();
    const float* base = gfBase_.ptr<float>();
    parallelRange(n, [&](int i0, int i1) {
      for (int i = i0; i < i1; i++) {
        // The bounds h and lower pin the ends: v = 0 cannot rise above 0, and v = 255 cannot fall
        // below 255. In between, with g = 4 and v = base = 100, c is 94.5 and the result (100 -
        // 94.5) x 4 + 94.5 = 116.5.
        const float h = g * v[i];
        const float lower = h - (g - 1.0f) * 255.0f;
        const float c = (base[i] - 127.5f) * 1.2f + 127.5f;
        const float d = (v[i] - c) * g + c;
        v[i] = std::min(h, std::max(lower, d));
      }
    });
  }
  // D.8
  gfDetail_.convertTo(out, CV_8U);
}

void singleImageHdrBase::computeFuseWeights(const std::vector<cv::Mat>& levels,
                                            std::vector<cv::Mat>& weights) {
  const std::vector<float>& l0 = wellExposedLuts_[0];
  const std::vector<float>& l1 = wellExposedLuts_[1];
  const std::vector<float>& l2 = wellExposedLuts_[2];
  parallelRange(levels[0].rows, [&](int r0, int r1) {
    for (int y = r0; y < r1; y++) {
      const uint8_t* a = levels[0].ptr<uint8_t>(y);
      const uint8_t* b = levels[1].ptr<uint8_t>(y);
      const uint8_t* c = levels[2].ptr<uint8_t>(y);
      float* w0 = weights[0].ptr<float>(y);
      float* w1 = weights[1].ptr<float>(y);
      float* w2 = weights[2].ptr<float>(y);
      for (int x = 0; x < levels[0].cols; x++) {
        const float p = l0[a[x]], q = l1[b[x]], r = l2[c[x]];
        // Division by the sum makes the three weights add up to 1. With the tables from init the
        // sum is at least 0.249 + 0.135 + 0.135 = 0.519, above the floor.
        const float t = std::max(p + q + r, kWeightFloor);
        w0[x] = p / t;
        w1[x] = q / t;
        w2[x] = r / t;
      }
    }
  });
}

void singleImageHdrBase::attenuateSkinWeights(std::vector<cv::Mat>& weights, const cv::Mat& skin) {
  const int cols = skin.cols;
  float* w0 = weights[0].ptr<float>();
  float* w1 = weights[1].ptr<float>();
  float* w2 = weights[2].ptr<float>();
  const float* p = skin.ptr<float>();
  parallelRange(skin.rows, [&](int r0, int r1) {
    for (int i = r0 * cols; i < r1 * cols; i++) {
      // Skin lowers the weights of the brightened and detail levels to no less than 0.3 of their
      // value, then all three are normalised again. Equal weights at full confidence become 0.1 /
      // 0.533 = 0.1875 for these two and 0.625 for the original.
      const float f = std::max(1.0f - p[i], 0.3f);
      const float a = f * w1[i], b = f * w2[i];
      const float t = std::max(a + w0[i] + b, 1e-6f);
      w0[i] = w0[i] / t;
      w1[i] = a / t;
      w2[i] = b / t;
    }
  });
}

void singleImageHdrBase::fuseOneLevel(const cv::Mat& level, const cv::Mat& weight, LevelPyramid& p) {
  // Gaussian pyramids of the image (8-bit) and its weight, down to 1 x 1.
  size_t count = 1;
  {
    int w = level.cols, h = level.rows;
    // Must halve exactly as the loop below does, since count sizes the pyramids. A 480 x 270 image
    // gives ten levels, the last 1 x 1.
    while (w > 1 || h > 1) {
      w = std::max(1, (w + 1) / 2);
      h = std::max(1, (h + 1) / 2);
      count++;
    }
  }
  p.image.resize(count);
  p.weight.resize(count);
  p.lap.resize(count);
  // These headers share the caller's pixels. The loop writes from index 1 on, so the inputs stay
  // unchanged.
  p.image[0] = level;
  p.weight[0] = weight;
  for (size_t i = 1; i < count; i++) {
    const cv::Mat& img = p.image[i - 1];
    const cv::Size half(std::max(1, (img.cols + 1) / 2), std::max(1, (img.rows + 1) / 2));
    cv::GaussianBlur(img, p.blurImage, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
    cv::GaussianBlur(p.weight[i - 1], p.blurWeight, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
    cv::resize(p.blurImage, p.image[i], half, 0, 0, cv::INTER_LINEAR);
    cv::resize(p.blurWeight, p.weight[i], half, 0, 0, cv::INTER_LINEAR);
  }
  // Laplacian pyramid in float. The coarser level is expanded in float too:
  // expanded in 8 bits its rounding (up to half a level per level) would add
  // up in the collapse, and the pyramid would no longer give its image back.
  const size_t top = count - 1;
  p.image[top].convertTo(p.lap[top], CV_32F);
  for (size_t i = 0; i < top; i++) {
    p.image[i + 1].convertTo(p.upFloat, CV_32F);
    cv::resize(p.upFloat, p.next, p.image[i].size(), 0, 0, cv::INTER_LINEAR);
    p.image[i].convertTo(p.lap[i], CV_32F);
    cv::subtract(p.lap[i], p.next, p.lap[i]);
  }
  // Collapse with the weights.
  cv::multiply(p.lap[top], p.weight[top], p.collapse);
  // Runs from top - 1 down to 0 with an unsigned index; a 1 x 1 image skips it. Each round
  // enlarges the sum so far and adds the weighted detail of the next finer level.
  for (size_t i = top; i-- > 0;) {
    cv::resize(p.collapse, p.next, p.lap[i].size(), 0, 0, cv::INTER_LINEAR);
    const int n = static_cast<int>(p.lap[i].total());
    const float* l = p.lap[i].ptr<float>();
    const float* w = p.weight[i].ptr<float>();
    float* r = p.next.ptr<float>();
    for (int k = 0; k < n; k++) r[k] += l[k] * w[k];
    // Swapping the headers makes the new sum the input of the next round without a copy. After the
    // last round p.collapse has the full work size.
    std::swap(p.collapse, p.next);
  }
}

void singleImageHdrBase::fuseLevels(const std::vector<cv::Mat>& levels,
                                    const std::vector<cv::Mat>& weights, cv::Mat& fused) {
  // The levels collapse side by side, each into its own image; the three are
  // then added into E in level order. Added as each level finished, the float
  // sums would follow the threads' timing and two runs of one frame could
  // differ by a level in the output.
  parallelRange(3, [&](int k0, int k1) {
    for (int k = k0; k < k1; k++) fuseOneLevel(levels[k], weights[k], pyramids_[k]);
  });
  for (LevelPyramid& p : pyramids_) cv::add(fused, p.collapse, fused);
}

void singleImageHdrBase::normalizeFused(const cv::Mat& gray, cv::Mat& fused) {
  float lo = 255.0f, hi = -255.0f;
  const int n = static_cast<int>(fused.total());
  float* e = fused.ptr<float>();
  for (int i = 0; i < n; i++) {
    lo = std::min(lo, e[i]);
    hi = std::max(hi, e[i]);
  }
  // The lower bound of 1 avoids a division by zero on a flat image.
  const float range = std::max(hi - lo, 1.0f);
  const uint8_t* g = gray.ptr<uint8_t>();
  for (int i = 0; i < n; i++) {
    const float l = static_cast<float>(g[i]) / 255.0f;
    // Stretches the result to 0 to 255 and mixes the original grey back by its squared brightness:
    // grey 255 stays 255, grey 128 takes about a quarter from the original, and grey 0 uses the
    // stretched value alone.
    e[i] = ((e[i] - lo) * 255.0f / range) * (1.0f - l * l) + static_cast<float>(g[i]) * (l * l);
  }
}

void singleImageHdrBase::blendDetail(const cv::Mat& detail, cv::Mat& fused) {
  const int n = static_cast<int>(fused.total());
  const uint8_t* d = detail.ptr<uint8_t>();
  float* e = fused.ptr<float>();
  for (int i = 0; i < n; i++) {
    e[i] = static_cast<float>(d[i]) * detailBlend_ + (1.0f - detailBlend_) * e[i];
  }
}

void singleImageHdrBase::initV2Tables() {
  channelGainTable_.create(256, 256, CV_32FC1);
  channelGainTable_.setTo(1.0f);
  for (int r = 0; r < 256; r++) {
    float* row = channelGainTable_.ptr<float>(r);
    for (int c = 0; c < 256; c++) {
      // Equal values give 1, a difference of 64 gives about 0.5, and 127 or more gives 0.
      row[c] = 1.0f - std::min(static_cast<float>(std::abs(r - c)) / 127.0f, 1.0f);
    }
  }
  brightenLut_.resize(256);
  for (int i = 0; i < 256; i++) {
    const float s = 255.0f * std::sqrt(static_cast<float>(i) / 255.0f);
    const float t = 2.0f * static_cast<float>(i);
    // The doubling line holds below about 64 and the square root above it. Entry 16 gives 32 + 20
    // = 52, entry 64 gives 127.7 + 20, rounded to 148, and entry 255 saturates at 255.
    brightenLut_[i] = cv::saturate_cast<uint8_t>(std::min(s, t) + 20.0f);
  }
}

// Needs the frame's grey in grayLevels_[0] and the tables from initV2Tables. It skips skin
// attenuation, range stretching and the detail blend, and corrects just the dark pixels at the
// end.
void singleImageHdrBase::enhancedGrayV2FromGray() {
  cv::LUT(grayLevels_[0], cv::Mat(1, 256, CV_8UC1, brightenLut_.data()), grayLevels_[1]);
  detailBoost(grayLevels_[0], grayLevels_[2]);
  computeFuseWeights(grayLevels_, fuseWeights_);
  enhancedLum_.setTo(0);
  fuseLevels(grayLevels_, fuseWeights_, enhancedLum_);
  clampDarkGray();
}

void singleImageHdrBase::clampDarkGray() {
  const int n = static_cast<int>(enhancedLum_.total());
  const uint8_t* g = grayLevels_[0].ptr<uint8_t>();
  float* e = enhancedLum_.ptr<float>();
  for (int i = 0; i < n; i++) {
    const int a = g[i];
    if (a >= 64) continue;
    const float t = static_cast<float>(a) / 64.0f;
    const float w = t * t;
    // The factor reduces to 1 + w, so the allowed gain grows with the grey. Grey 32 has w = 0.25
    // and a limit of 40, so its result lies between 32 and 40; grey 0 stays 0. The result is cut
    // to a whole number.
    const int limit = static_cast<int>((w + w + 1.0f - w) * static_cast<float>(a));
    const int v = static_cast<int>(e[i]);
    e[i] = static_cast<float>(std::max(a, std::min(limit, v)));
  }
}

void singleImageHdrBase::fromBgra(const cv::Mat& bgra, cv::Mat& dst) {
  if (pixelFormat_ == kPixelBGR24) {
    cv::cvtColor(bgra, dst, cv::COLOR_BGRA2BGR);
  } else if (pixelFormat_ == kPixelYUV420) {
    cv::cvtColor(bgra, dst, cv::COLOR_BGRA2YUV_I420);
  } else if (dst.data != bgra.data) {
    bgra.copyTo(dst);
  }
}

void singleImageHdrBase::fromBgra(cv::Mat& img) {
  if (pixelFormat_ != kPixelBGR24 && pixelFormat_ != kPixelYUV420) return;
  const cv::Mat in = img;  // keeps the BGRA pixels while img takes the new format
  // Detaching img makes the conversion allocate a new buffer instead of writing over its own
  // input. For BGR24 and YUV420 the caller's Mat therefore ends up with different memory.
  img = cv::Mat();
  fromBgra(in, img);
}

}  // namespace rir
