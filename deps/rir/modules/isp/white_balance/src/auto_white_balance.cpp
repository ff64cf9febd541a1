// Automatic white balance: the trimmed grey world over a 4 × 4 grid of
// blocks, on raws and on 16-bit BGR images, and its applications.
#include <algorithm>

#include "isp/curve.h"
#include "isp/raw_types.h"
#include "isp/white_balance.h"
#include "isp/white_balance_rules.h"
#include "llog/llog.h"
#include "wb_common.h"

namespace rir::isp {

namespace {

// The block grid: 4 × 4 blocks of 2·(C/8) × 2·(R/8), the last column and row
// taking the rest.
struct BlockGrid {
  // Edges of the grid: block i spans x[i] up to, not including, x[i + 1]. With 100 columns the
  // edges are 0, 24, 48, 72 and 100, so the last block is 28 wide.
  int x[5], y[5];
  BlockGrid(int rows, int cols) {
    // Halving twice through cols / 8 keeps every block start even, so on a raw each block begins
    // at position 0 of a 2 × 2 cell and the positions k hold inside it.
    const int w0 = 2 * (cols / 8), h0 = 2 * (rows / 8);
    for (int i = 0; i < 4; ++i) {
      x[i] = i * w0;
      y[i] = i * h0;
    }
    x[4] = cols;
    y[4] = rows;
  }
};

// Integer constants of one raw: black levels by position for the subtraction, and by colour for
// the clipping limits, which are tested after the two greens are merged.
struct RawConstants {
  uint32_t filter = 0;
  int32_t black16[4];
  int32_t clip;       // Wc
  int32_t blackC[3];  // by colour
};
RawConstants rawConstants(const DngImageParams& p) {
  RawConstants c;
  GetFilterFromRawType(p.bayerPattern, c.filter);
  float b[4];
  for (int k = 0; k < 4; ++k) {
    // Truncated, then saturated: 64.9 becomes 64 and a negative level becomes 0.
    c.black16[k] = rules::sat16(static_cast<int64_t>(p.blackLevel[k]));
    b[k] = static_cast<float>(c.black16[k]);
  }
  c.clip = rules::white16(p.whiteLevel);
  for (int colour = 0; colour < 3; ++colour) c.blackC[colour] = static_cast<int32_t>(CfaValue(colour, c.filter, b));
  return c;
}

// Sums (red, green, blue) of every block over its unclipped tiles; a raw
// tile is 8 × 8 sites (4 × 4 cells of the half-size image).
void rawBlockSums(const cv::Mat& raw, const RawConstants& c, float sums[16][3]) {
  const BlockGrid g(raw.rows, raw.cols);
  int colourOf[4];
  for (int k = 0; k < 4; ++k) colourOf[k] = wb::colourAt(c.filter, k);
  // Largest accepted value per half-image channel (blue, green, red).
  int32_t limit[3];
  // Limits apply to samples whose black is already subtracted, with a margin of 25 below the clip
  // level. For white 1023 and black 64 the clip level is 1008 and the limit 1008 − 64 − 25 = 919,
  // so a raw value of 984 or more marks its tile as clipped. The index 2 - ch turns channel order
  // into colour order.
  for (int ch = 0; ch < 3; ++ch) limit[ch] = c.clip - c.blackC[2 - ch] - 25;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      // The small seed keeps a block's green sum above zero even when no tile was accepted; such a
      // block then has the ratio 0.001 / 0.001 = 1 instead of a division by zero.
      double s[3] = {0.001, 0.001, 0.001};  // red, green, blue
      const int x0 = g.x[i], y0 = g.y[j];
      const int cellsX = (g.x[i + 1] - x0) / 2, cellsY = (g.y[j + 1] - y0) / 2;
      // Only whole tiles count. A block 28 sites wide has 14 cells, so tiles start at cells 0 and
      // 4 and 8, and the last two cells are ignored.
      for (int ty = 0; ty + 4 <= cellsY; ty += 4) {
        for (int tx = 0; tx + 4 <= cellsX; tx += 4) {
          int32_t t[3] = {0, 0, 0};  // blue, green, red
          bool clipped = false;
          // The break further down leaves only the loop over cx; the test of clipped here ends the
          // rows of the tile as well.
          for (int cy = ty; cy < ty + 4 && !clipped; ++cy) {
            const uint16_t* r0 = raw.ptr<uint16_t>(y0 + 2 * cy) + x0;
            const uint16_t* r1 = raw.ptr<uint16_t>(y0 + 2 * cy + 1) + x0;
            for (int cx = tx; cx < tx + 4; ++cx) {
              const uint16_t v[4] = {r0[2 * cx], r0[2 * cx + 1], r1[2 * cx], r1[2 * cx + 1]};
              int32_t px[3] = {0, 0, 0}, green = 0;
              for (int k = 0; k < 4; ++k) {
                // The subtraction is done in 32 bits, so a sample below black gives a negative
                // number that clamps to 0 instead of wrapping to a large one.
                const int32_t d = std::clamp<int32_t>(int32_t(v[k]) - c.black16[k], 0, c.clip);
                if (colourOf[k] == 1) {
                  green += d;
                } else {
                  px[2 - colourOf[k]] = d;
                }
              }
              // The two greens of the cell become their mean, rounded down, so that green is on
              // the same scale as the single red and blue sample: 101 and 100 give 100.
              px[1] = green / 2;
              // One cell over a limit in one channel rejects the whole tile in all three, so the
              // colour sums of a block always cover the same sites.
              if (px[0] > limit[0] || px[1] > limit[1] || px[2] > limit[2]) {
                clipped = true;
                break;
              }
              for (int ch = 0; ch < 3; ++ch) t[ch] += px[ch];
            }
          }
          if (clipped) continue;
          // Tile sums reach the block only here, after the whole tile has passed, so a partly
          // summed clipped tile leaves no trace. The indices swap because t is blue first and s
          // red first.
          s[0] += t[2];
          s[1] += t[1];
          s[2] += t[0];
        }
      }
      for (int ch = 0; ch < 3; ++ch) sums[4 * j + i][ch] = static_cast<float>(s[ch]);
    }
  }
}

// Ratios from block sums: the blocks with the highest and lowest ratio of
// each (searches from `high` and `low`, block 0 the first choice) left out.
void trimmedRatios(const float sums[16][3], float high, float low, float ratio[3]) {
  double total[3] = {0, 0, 0};
  for (int n = 0; n < 16; ++n) {
    for (int ch = 0; ch < 3; ++ch) total[ch] += sums[n][ch];
  }
  // Red and blue are trimmed independently, so the blocks left out for one may differ from those
  // left out for the other.
  for (int colour : {0, 2}) {
    float best = high, worst = low;
    // Both searches fall back to block 0 if no block beats the starting value; for instance, with
    // low = 2 and every ratio at 2 or above, lo stays 0.
    int hi = 0, lo = 0;
    for (int n = 0; n < 16; ++n) {
      const float r = sums[n][colour] / sums[n][1];
      if (r > best) {
        best = r;
        hi = n;
      }
      if (r < worst) {
        worst = r;
        lo = n;
      }
    }
    // A ratio of sums, not a mean of ratios, so brighter blocks weigh more. If all ratios are
    // equal, block 0 is both highest and lowest and comes off twice: sixteen blocks of red 50 and
    // green 100 give (800 − 100) / (1600 − 200) = 0.5.
    ratio[colour] = static_cast<float>((total[colour] - sums[hi][colour] - sums[lo][colour]) /
                                       (total[1] - sums[hi][1] - sums[lo][1]));
  }
  ratio[1] = 1.0f;
}

bool evenRawOrLog(const cv::Mat& raw) {
  if (wb::isEvenRaw(raw)) return true;
  LLOG(VERBOSE) << "input must be a CV_16UC1 raw of even width and height.";
  return false;
}

bool validBgr(const cv::Mat& m, const char* message) {
  if (!m.empty() && m.type() == CV_16UC3) return true;
  LLOG(VERBOSE) << message;
  return false;
}

}  // namespace

// Only host data is analysed: a UMat is first copied to a host Mat, and a GPU matrix is refused
// without a log line. The ratios come back as red, green, blue with green 1.
Status RawAutoWhiteBalancing(cv::InputArray input, const DngImageParams& params, float ratio[3]) {
  switch (input.kind()) {
    case cv::_InputArray::MAT:
      return internal::RawAutoWhiteBalancingCPU(input.getMat(), params, ratio);
    case cv::_InputArray::UMAT: {
      cv::Mat host;
      input.copyTo(host);
      return internal::RawAutoWhiteBalancingCPU(host, params, ratio);
    }
    case cv::_InputArray::CUDA_GPU_MAT:
      return Status(kUnsupport);
    default:
      LLOG(VERBOSE) << "unsupported data type.";
      return Status(kUnsupport);
  }
}

Status BgrAutoWBAnalyze(cv::InputArray input, int32_t maximum, float ratio[3]) {
  if (input.kind() != cv::_InputArray::MAT) return Status(kInvalidParam);
  const cv::Mat in = input.getMat();
  if (!validBgr(in, "input is invalid")) return Status(kInvalidParam);
  const BlockGrid g(in.rows, in.cols);
  // A sample must exceed the limit to clip its tile: with a maximum of 1023, 998 still counts and
  // 999 does not. No black level is subtracted here, unlike on raws.
  const int32_t limit = maximum - 25;
  float sums[16][3];
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      double s[3] = {0.001, 0.001, 0.001};  // red, green, blue
      const int x0 = g.x[i], y0 = g.y[j], w = g.x[i + 1] - x0, h = g.y[j + 1] - y0;
      for (int ty = 0; ty + 8 <= h; ty += 8) {
        for (int tx = 0; tx + 8 <= w; tx += 8) {
          int64_t t[3] = {0, 0, 0};  // blue, green, red
          bool clipped = false;
          for (int y = y0 + ty; y < y0 + ty + 8 && !clipped; ++y) {
            const uint16_t* p = in.ptr<uint16_t>(y) + 3 * (x0 + tx);
            // 24 elements are eight interleaved pixels, so e % 3 is the channel.
            for (int e = 0; e < 24; ++e) {
              if (p[e] > limit) {
                clipped = true;
                break;
              }
              t[e % 3] += p[e];
            }
          }
          if (clipped) continue;
          s[0] += static_cast<double>(t[2]);
          s[1] += static_cast<double>(t[1]);
          s[2] += static_cast<double>(t[0]);
        }
      }
      for (int ch = 0; ch < 3; ++ch) sums[4 * j + i][ch] = static_cast<float>(s[ch]);
    }
  }
  // Ratios are positive, so starting at −1 lets the first block win the search for the highest;
  // 10000 does the same for the lowest while ratios stay below it.
  trimmedRatios(sums, -1.0f, 10000.0f, ratio);
  return Status(kOk);
}

Status BgrAutoWBApply(cv::InputArray input, cv::OutputArray output, int32_t maximum, const float q[3]) {
  if (input.kind() != cv::_InputArray::MAT) return Status(kInvalidParam);
  const cv::Mat in = input.getMat();
  if (!validBgr(in, "invalid input.")) return Status(kInvalidParam);
  output.create(in.size(), CV_16UC3);
  cv::Mat out = output.getMat();
  const float top = static_cast<float>(maximum);
  // The ratios arrive red first while pixels are stored blue first, hence the reversal.
  const float d[3] = {q[2], q[1], q[0]};
  wb::forEachRow(in.rows, [&](int y) {
    const uint16_t* s = in.ptr<uint16_t>(y);
    uint16_t* o = out.ptr<uint16_t>(y);
    for (int i = 0; i < 3 * in.cols; i += 3) {
      for (int ch = 0; ch < 3; ++ch) {
        // Truncated without adding a half: 1000 / 0.6 = 1666.67 stores 1666.
        o[i + ch] = rules::sat16(rules::truncClamp(static_cast<float>(s[i + ch]) / d[ch], 0.0f, top));
      }
    }
  });
  return Status(kOk);
}

// Analysis and application share the same maximum: it sets the clipping limit of the first and the
// cap of the second. A failed analysis returns before the output is touched.
Status BgrAutoWhiteBalancing(cv::InputArray input, cv::OutputArray output, int32_t maximum) {
  if (input.kind() != cv::_InputArray::MAT) return Status(kInvalidParam);
  float ratio[3] = {0, 0, 0};
  Status status = BgrAutoWBAnalyze(input, maximum, ratio);
  if (!status.ok()) return status;
  return BgrAutoWBApply(input, output, maximum, ratio);
}

Status RawAutoWhiteBalancingApply(cv::InputArray input, cv::OutputArray output, const DngImageParams& params) {
  if (input.kind() != cv::_InputArray::MAT) return Status(kInvalidParam);
  const cv::Mat in = input.getMat();
  if (!evenRawOrLog(in)) return Status(kInvalidParam);
  const RawConstants c = rawConstants(params);
  float sums[16][3], ratio[3];
  rawBlockSums(in, c, sums);
  // These starting values differ from the −1 and 10000 of RawAutoWhiteBalancingCPU, so the two can
  // trim different blocks, and give different ratios, when a block's ratio is 2 or more.
  trimmedRatios(sums, 0.0f, 2.0f, ratio);
  float scale[4];
  for (int k = 0; k < 4; ++k) {
    // Dividing by this scale stretches black..clip to 0..clip and removes the colour ratio. With
    // clip 1008, black 64 and ratio 0.5, a raw 300 gives 236 · 1008 / (944 · 0.5) = 504.
    scale[k] = static_cast<float>(c.clip - c.black16[k]) * ratio[wb::colourAt(c.filter, k)] /
               static_cast<float>(c.clip);
  }
  output.create(in.size(), in.type());
  cv::Mat out = output.getMat();
  const float top = static_cast<float>(c.clip);
  wb::forEachRowPair(in.rows, [&](int y) {
    const uint16_t* s = in.ptr<uint16_t>(y);
    uint16_t* d = out.ptr<uint16_t>(y);
    const int k0 = 2 * (y & 1);
    for (int x = 0; x < in.cols; ++x) {
      const int k = k0 + (x & 1);
      // The half rounds to nearest once truncClamp truncates; a sample below black comes out
      // negative and stores 0.
      const float v = static_cast<float>(int32_t(s[x]) - c.black16[k]) / scale[k] + 0.5f;
      d[x] = rules::sat16(rules::truncClamp(v, 0.0f, top));
    }
  });
  return Status(kOk);
}

namespace internal {

// Gives the untrimmed block sums, in red, green, blue order. It does not check the raw, so the
// caller must pass 16-bit single-channel data of even width and height.
void RawAutoWhiteBalancingBlocks(const cv::Mat& raw, const DngImageParams& params, float sums[16][3]) {
  rawBlockSums(raw, rawConstants(params), sums);
}

Status RawAutoWhiteBalancingCPU(const cv::Mat& raw, const DngImageParams& params, float ratio[3]) {
  if (!evenRawOrLog(raw)) return Status(kInvalidParam);
  float sums[16][3];
  rawBlockSums(raw, rawConstants(params), sums);
  trimmedRatios(sums, -1.0f, 10000.0f, ratio);
  return Status(kOk);
}

}  // namespace internal

}  // namespace rir::isp
