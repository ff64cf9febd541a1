// The simple estimators: grey world on the mosaic and on BGR images, the
// per-channel level stretch and the raw neutral estimates.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "isp/raw_types.h"
#include "isp/white_balance.h"
#include "isp/white_balance_rules.h"
#include "llog/llog.h"
#include "wb_common.h"

namespace rir::isp {

namespace {

// Per-colour sums (after black) and counts of the central 8 × 8 tiles from
// (128, 128) up to 128 before the far edges, tiles with a value above
// `limit` left out.
struct ColourMeans {
  float m[3] = {0, 0, 0};  // red, green, blue
};
ColourMeans rawTileMeans(const cv::Mat& raw, uint32_t filter, const int32_t black16[4], int32_t limit) {
  double sum[3] = {0, 0, 0};
  int64_t count[3] = {0, 0, 0};
  const int yEnd = raw.rows - 128, xEnd = raw.cols - 128;
  for (int ty = 128; ty < yEnd; ty += 8) {
    for (int tx = 128; tx < xEnd; tx += 8) {
      const int y1 = std::min(ty + 8, yEnd), x1 = std::min(tx + 8, xEnd);
      bool clipped = false;
      // The tile is scanned in full before anything is summed, so one clipped sample drops all
      // three colours of that tile together and the means stay taken over the same area.
      for (int y = ty; y < y1 && !clipped; ++y) {
        const uint16_t* p = raw.ptr<uint16_t>(y);
        for (int x = tx; x < x1; ++x) {
          if (p[x] > limit) {
            clipped = true;
            break;
          }
        }
      }
      if (clipped) continue;
      for (int y = ty; y < y1; ++y) {
        const uint16_t* p = raw.ptr<uint16_t>(y);
        for (int x = tx; x < x1; ++x) {
          // The parity of row and column gives the position in the 2 × 2 pattern, which picks both
          // the colour and its own black level: y = 129, x = 130 gives k = 2.
          const int k = 2 * (y & 1) + (x & 1), c = wb::colourAt(filter, k);
          sum[c] += int32_t(p[x]) - black16[k];
          ++count[c];
        }
      }
    }
  }
  ColourMeans means;
  // A colour without samples has a sum of 0, so this test also avoids dividing by a zero count.
  // RawGrayWorldEstimate takes a mean of 0 as no estimate.
  for (int c = 0; c < 3; ++c) means.m[c] = sum[c] > 0 ? static_cast<float>(sum[c] / double(count[c])) : 0.0f;
  return means;
}

struct RawSetup {
  uint32_t filter = 0;
  int32_t black16[4];
  int32_t clip;
};
RawSetup rawSetup(const DngImageParams& p) {
  RawSetup s;
  GetFilterFromRawType(p.bayerPattern, s.filter);  // status ignored
  for (int k = 0; k < 4; ++k) s.black16[k] = static_cast<int32_t>(p.blackLevel[k]);
  s.clip = rules::white16(p.whiteLevel);
  return s;
}

}  // namespace

// Works in place with green as the reference: red and blue are scaled about the black level until
// their sums match green's, and green samples stay as they are. A refused input is left untouched.
void whiteBalance(cv::Mat& raw, int32_t black, int32_t maximum, int32_t rawType) {
  if (rawType < 0 || rawType > 3) {
    std::printf("whiteBalance: invailid raw type\n");
    std::fflush(stdout);
    return;
  }
  if (!wb::isEvenRaw(raw)) {
    LLOG(VERBOSE) << "input must be a CV_16UC1 raw of even width and height.";
    return;
  }
  const uint32_t filter = FilterCodeFromRawType(rawType);
  int redK = 0, blueK = 0;
  for (int k = 0; k < 4; ++k) {
    if (wb::colourAt(filter, k) == 0) redK = k;
    if (wb::colourAt(filter, k) == 2) blueK = k;
  }
  const float fb = static_cast<float>(black);
  float gSum = 0, rSum = 0, bSum = 0;
  for (int y = 0; y < raw.rows; y += 2) {
    const uint16_t* r0 = raw.ptr<uint16_t>(y);
    const uint16_t* r1 = raw.ptr<uint16_t>(y + 1);
    for (int x = 0; x < raw.cols; x += 2) {
      const float v[4] = {float(r0[x]), float(r0[x + 1]), float(r1[x]), float(r1[x + 1])};
      float greens = 0;
      for (int k = 0; k < 4; ++k) {
        if (k != redK && k != blueK) greens += v[k];
      }
      // Halving the two greens gives them the weight of the single red and blue. With greens of
      // 300 and 320 and black 64, the block adds (620 - 128) * 0.5 = 246.
      gSum += (greens - 2 * fb) * 0.5f;
      rSum += v[redK] - fb;
      bSum += v[blueK] - fb;
    }
  }
  // The small term on both sides keeps an all-black raw from dividing 0 by 0; the gain is then 1.
  const float rGain = (gSum + 0.01f) / (rSum + 0.01f), bGain = (gSum + 0.01f) / (bSum + 0.01f);
  const float top = static_cast<float>(maximum);
  auto scaled = [&](uint16_t v, float gain) {
    // The gain applies to the signal above black only, and black is added back. With black 64 and
    // gain 1.5, 1064 becomes 1.5 * 1000 + 64 = 1564. The inner max keeps the upper bound from
    // falling below the lower one when maximum is negative.
    return rules::sat16(rules::truncClamp(gain * (float(v) - fb) + fb + 0.5f, 0.0f, std::max(0.0f, top)));
  };
  wb::forEachRowPair(raw.rows, [&](int y) {
    uint16_t* p = raw.ptr<uint16_t>(y);
    for (int x = 0; x < raw.cols; ++x) {
      const int k = 2 * (y & 1) + (x & 1);
      if (k == redK) p[x] = scaled(p[x], rGain);
      if (k == blueK) p[x] = scaled(p[x], bGain);
    }
  });
}

// Each channel is stretched on its own: a cumulative histogram gives a low and a high level, which
// are then mapped to 0 and bins - 2.
void BgrAutoLevels(cv::Mat& bgr, float low, float high, int32_t bins) {
  if (bgr.empty() || bgr.type() != CV_16UC3 || bins < 3) {
    LLOG(VERBOSE) << "input must be CV_16UC3 and the bin count at least 3.";
    return;
  }
  const int c = bins;
  int32_t lo[3], hi[3];
  float scale[3];
  std::vector<int64_t> hist(static_cast<size_t>(c)), cum(static_cast<size_t>(c));
  for (int ch = 0; ch < 3; ++ch) {
    std::fill(hist.begin(), hist.end(), 0);
    for (int y = 0; y < bgr.rows; ++y) {
      const uint16_t* p = bgr.ptr<uint16_t>(y);
      for (int x = 0; x < bgr.cols; ++x) {
        // Values of bins or more have no bin and do not affect the levels, though the final loop
        // still clamps them to hi.
        if (p[3 * x + ch] < c) ++hist[p[3 * x + ch]];
      }
    }
    // Bin 0 and the last bin stay out of the cumulative counts, so pixels at either end do not
    // shift the fractions.
    cum[0] = 0;
    for (int i = 1; i <= c - 2; ++i) cum[i] = cum[i - 1] + hist[i];
    const double n = static_cast<double>(cum[c - 2]);
    lo[ch] = c - 2;
    // With nothing counted, n is 0 and both searches stop at their first step: lo = 1 and hi = c -
    // 1, a scale of about 1.
    for (int i = 1; i <= c - 2; ++i) {
      if (double(cum[i]) >= low * n) {
        lo[ch] = i;
        break;
      }
    }
    hi[ch] = 1;  // bin 0's count is 0, never above the high fraction
    for (int i = c - 2; i >= 1; --i) {
      if (double(cum[i]) <= high * n) {
        hi[ch] = i + 1;
        break;
      }
    }
    // The small addend avoids a zero divisor when hi equals lo. With bins = 1026, lo = 100 and hi
    // = 612, the scale is 1024 / 512 = 2, so 300 becomes 400 and 700, clamped to 612, becomes
    // 1024.
    scale[ch] = static_cast<float>(c - 2) / (static_cast<float>(hi[ch] - lo[ch]) + 0.000001f);
  }
  wb::forEachRow(bgr.rows, [&](int y) {
    uint16_t* p = bgr.ptr<uint16_t>(y);
    for (int i = 0; i < 3 * bgr.cols; i += 3) {
      for (int ch = 0; ch < 3; ++ch) {
        // hi can lie below lo, and std::clamp requires ordered bounds, hence the min.
        const int32_t v = std::clamp<int32_t>(p[i + ch], std::min(lo[ch], hi[ch]), hi[ch]);
        p[i + ch] = rules::sat16(rules::truncClamp(float(v - lo[ch]) * scale[ch], 0.0f, 65535.0f));
      }
    }
  });
}

Status BgrGrayWorld(cv::InputOutputArray image, int32_t maximum) {
  if (image.kind() == cv::_InputArray::CUDA_GPU_MAT) return Status(kNotImplement);
  if (image.kind() != cv::_InputArray::MAT) return Status(kOk);
  cv::Mat& img = image.getMatRef();
  if (img.empty() || img.type() != CV_16UC3) {
    LLOG(VERBOSE) << "input must be CV_16UC3.";
    return Status(kInvalidParam);
  }
  // Clears the low four bits: 1023 gives a clip of 1008, and tiles with a value above 983 are left
  // out.
  const int32_t clip = static_cast<int32_t>(static_cast<uint16_t>(maximum)) & ~15;
  const int32_t limit = clip - 25;
  double sum[3] = {0, 0, 0};
  int64_t count = 0;
  // Tiles of 8 × 8 pixels are taken every 16, so about a quarter of the central area is read.
  for (int ty = 128; ty < img.rows - 128; ty += 16) {
    for (int tx = 128; tx < img.cols - 128; tx += 16) {
      bool clipped = false;
      for (int y = ty; y < ty + 8 && !clipped; ++y) {
        const uint16_t* p = img.ptr<uint16_t>(y) + 3 * tx;
        for (int e = 0; e < 24; ++e) {
          if (p[e] > limit) {
            clipped = true;
            break;
          }
        }
      }
      if (clipped) continue;
      for (int y = ty; y < ty + 8; ++y) {
        const uint16_t* p = img.ptr<uint16_t>(y) + 3 * tx;
        for (int e = 0; e < 24; ++e) sum[e % 3] += p[e];
      }
      count += 64;
    }
  }
  double mean[3];
  // Without a usable tile every mean is 1 and so is every gain; only the truncation below then
  // changes the image.
  for (int ch = 0; ch < 3; ++ch) mean[ch] = sum[ch] == 0 ? 1.0 : sum[ch] / double(count);
  cv::multiply(img, cv::Scalar(mean[1] / mean[0], 1.0, mean[1] / mean[2]), img);
  // Runs after the gains, which can push red or blue past the clip level; all three channels end
  // under the same ceiling.
  cv::threshold(img, img, clip, 0, cv::THRESH_TRUNC);
  return Status(kOk);
}

Status RawGrayWorldEstimate(const cv::Mat& raw, const DngImageParams& params, float ratio[3]) {
  const RawSetup s = rawSetup(params);
  if (!wb::isEvenRaw(raw)) {
    LLOG(VERBOSE) << "input must be a CV_16UC1 raw of even width and height.";
    return Status(kInvalidParam);
  }
  const ColourMeans m = rawTileMeans(raw, s.filter, s.black16, s.clip - 25);
  // Tiles are taken 128 samples in from every side: a raw of 256 or fewer
  // rows or columns, or one clipped everywhere, has no tile to average.
  if (!(m.m[0] > 0 && m.m[1] > 0 && m.m[2] > 0)) {
    LLOG(VERBOSE) << "no unclipped central tile.";
    return Status(kCanceled);
  }
  // Here w * h equals v and v * h equals h2 * w, so the results reduce to red/green and blue/green
  // up to rounding: means of 400, 1000 and 200 give 0.4 and 0.2. The ratios are divisors, not
  // gains, and are written only on success.
  const float h = m.m[0] / m.m[2], v = m.m[0] / m.m[1], w = m.m[2] / m.m[1];
  const float h2 = h * h;
  ratio[0] = ((h2 + 1) * v + w * h) / (h2 + 2);
  ratio[1] = 1.0f;
  ratio[2] = (v * h + 2 * w) / (h2 + 2);
  return Status(kOk);
}

Status RawWhitePointEstimate(const cv::Mat& raw, const DngImageParams& params, float ratio[3]) {
  const RawSetup s = rawSetup(params);
  if (!wb::isEvenRaw(raw)) {
    LLOG(VERBOSE) << "input must be a CV_16UC1 raw of even width and height.";
    return Status(kInvalidParam);
  }
  int redK = -1, blueK = -1, greenK[2] = {-1, -1};
  for (int k = 0; k < 4; ++k) {
    const int c = wb::colourAt(s.filter, k);
    if (c == 0) redK = k;
    if (c == 2) blueK = k;
    // The first green position fills greenK[0], the next greenK[1]. A pattern lacking a colour or
    // a second green leaves a -1, which skips the loop below and ends in kCanceled.
    if (c == 1) (greenK[0] < 0 ? greenK[0] : greenK[1]) = k;
  }
  double red = 0, blue = 0;
  int64_t blocks = 0;
  if (redK >= 0 && blueK >= 0 && greenK[1] >= 0) {
    for (int y = 128; y < raw.rows - 128; y += 2) {
      const uint16_t* r[2] = {raw.ptr<uint16_t>(y), raw.ptr<uint16_t>(y + 1)};
      for (int x = 128; x < raw.cols - 128; x += 2) {
        auto at = [&](int k) { return int32_t(r[k >> 1][x + (k & 1)]); };
        // Counts blocks where both greens have reached the clip level while red and blue have not,
        // so the red to blue proportion of a bright area is still measurable.
        if (at(greenK[0]) >= s.clip && at(greenK[1]) >= s.clip && at(redK) < s.clip && at(blueK) < s.clip) {
          red += at(redK) - s.black16[redK];
          blue += at(blueK) - s.black16[blueK];
          ++blocks;
        }
      }
    }
  }
  if (blocks == 0 || blue == 0) {
    LLOG(VERBOSE) << "no near-white block.";
    return Status(kCanceled);
  }
  const ColourMeans m = rawTileMeans(raw, s.filter, s.black16, s.clip - 25);
  // h comes from the near-white blocks, v and w from the tile means, so they may disagree. The
  // formulas are the least-squares solution of red = v, blue = w and red = h * blue: v = w = 0.5
  // with h = 2 gives about 0.583 and 0.333.
  const double h = red / blue, v = double(m.m[0]) / m.m[1], w = double(m.m[2]) / m.m[1];
  const double h2 = h * h;
  ratio[0] = static_cast<float>(((h2 + 1) * v + w * h) / (h2 + 2));
  ratio[1] = 1.0f;
  ratio[2] = static_cast<float>((v * h + 2 * w) / (h2 + 2));
  return Status(kOk);
}

}  // namespace rir::isp
