// Underwater application of white-balance ratios: a fade-in in the shadows
// and chroma compression instead of per-channel clipping.
#include <algorithm>
#include <cmath>

#include "isp/white_balance.h"
#include "isp/white_balance_rules.h"
#include "llog/llog.h"
#include "wb_common.h"

namespace rir::isp {

namespace {

// One channel divided by its ratio, fading in below b.
float corrected(uint16_t x, float ratio, int32_t b) {
  float v = (1.0f / ratio) * static_cast<float>(x);
  // Below b the result moves from the input to the divided value with weight x / b, so it joins v
  // at x = b. With b = 100, x = 20 and ratio 0.5, v is 40 and the result 16 + 8 = 24. When b is 0
  // this branch, and its division, is not reached.
  if (int32_t(x) < b) {
    const float fX = static_cast<float>(x);
    v = static_cast<float>(int32_t(x) * (b - int32_t(x)) / b) + fX * v / static_cast<float>(b);
  }
  return v;
}

}  // namespace

Status UnderwaterAutoWBApply(cv::InputArray input, cv::OutputArray output, int32_t maximum, const float q[3]) {
  if (input.kind() != cv::_InputArray::MAT) return Status(kInvalidParam);
  const cv::Mat in = input.getMat();
  if (in.empty() || in.type() != CV_16UC3) {
    LLOG(VERBOSE) << "invalid input.";
    return Status(kInvalidParam);
  }
  output.create(in.size(), CV_16UC3);
  cv::Mat out = output.getMat();
  const int32_t b = static_cast<uint16_t>(maximum / 100);
  const float top = static_cast<float>(maximum);
  const double topD = static_cast<double>(maximum);
  wb::forEachRow(in.rows, [&](int y) {
    const uint16_t* s = in.ptr<uint16_t>(y);
    uint16_t* d = out.ptr<uint16_t>(y);
    for (int i = 0; i < 3 * in.cols; i += 3) {
      const uint16_t B = s[i], G = s[i + 1], R = s[i + 2];
      const float Bp = corrected(B, q[2], b), Gp = corrected(G, q[1], b), Rp = corrected(R, q[0], b);
      // The ceiling is 1.5 times the pixel's largest input channel, at most maximum.
      const float o = std::min(top, 1.5f * static_cast<float>(std::max({B, G, R})));
      double outB = Bp, outG = Gp, outR = Rp;
      if (Rp > o || Bp > o) {
        const float Bc = std::min(o, Bp), Gc = std::min(o, Gp), Rc = std::min(o, Rp);
        const float L = Bp + Gp + Rp;
        float t = 2 * Bp - Rp - Gp, u = 1.732058f * (Rp - Gp);
        const float tc = 2 * Bc - Rc - Gc, uc = 1.732058f * (Rc - Gc);
        // A pixel with three equal channels has t = u = 0, and the quotient below would be 0 / 0.
        if (!(Rp == Gp && Gp == Bp)) {
          // If clipping at o would leave a share s of the chroma, k is 1 - (1 - s)^2, so s = 0.5
          // keeps 0.75. R, G, B of 600, 300, 300 with o = 450 become 550, 325, 325: the sum stays
          // 1200.
          const float k = 1.0f - std::pow(1.0f - std::sqrt((tc * tc + uc * uc) / (t * t + u * u)), 2.0f);
          t *= k;
          u *= k;
        }
        // Inverts the t, u, L transform; with k = 1 it would return Bp, Gp and Rp.
        outB = double(t) / 3 + double(L) / 3;
        const double v = double(L) / 3 - double(t) / 6, w = double(u) / 3.464116;
        outR = v + w;
        outG = v - w;
      }
      auto store = [topD](double v) {
        // The scaled chroma can still leave the range, so values are cut to 0 and maximum here;
        // the negated test also sends NaN to 0.
        return rules::sat16(!(v > 0) ? 0 : (v > topD ? static_cast<int64_t>(topD) : static_cast<int64_t>(v)));
      };
      d[i] = store(outB);
      d[i + 1] = store(outG);
      d[i + 2] = store(outR);
    }
  });
  return Status(kOk);
}

}  // namespace rir::isp
