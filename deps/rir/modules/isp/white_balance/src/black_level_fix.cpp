// The residual black-level fix of developed 16-bit BGR images.
#include <chrono>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/histogram.h"
#include "isp/timing.h"
#include "isp/white_balance.h"
#include "llog/llog.h"
#include "wb_common.h"

namespace rir::isp {

Status BgrBlackLevelFix(cv::InputOutputArray image, const float neutral[3], float fraction, cv::InputArray mask) {
  const auto start = std::chrono::steady_clock::now();
  if (image.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "not supported. ";
    return Status(kUnsupport);
  }
  cv::Mat& img = image.getMatRef();
  if (img.empty() || img.type() != CV_16UC3 || img.dims != 2) {
    LLOG(VERBOSE) << "input is empty or not CV_16UC3";
    return Status(kInvalidParam);
  }
  cv::Mat blurred;
  // The dark pixels are chosen and averaged on this blurred copy, which evens out noise; the
  // correction itself goes to the unblurred image.
  cv::blur(img, blurred, cv::Size(11, 11), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  // Always even and at least 2: 1999 rows give 2, 3000 give 4.
  const int step = img.rows / 2000 * 2 + 2;
  CurveLut<uint32_t> hist;
  Status status = MakeHistogram<uint16_t>(blurred, hist, 65535.0f, 1.0f, step, mask, cv::Point(0, 0), 1);
  if (status.code != kOk) return status;
  float total = 0;
  for (int32_t i = 0; i < hist.count; ++i) total += static_cast<float>(hist.table[i]);
  const auto target = static_cast<int64_t>(total * fraction);
  // Ends one past the bin that reached the target, and at 100 at most, so the test on green below
  // keeps values strictly under it.
  int threshold = 0;
  int64_t running = 0;
  while (running < target && threshold < 100) running += hist.table[threshold++];

  int count = 0;
  float sum[3] = {0, 0, 0};
  for (int y = 0; y < blurred.rows; y += step) {
    const uint16_t* row = blurred.ptr<uint16_t>(y);
    for (int x = 0; x < blurred.cols; x += step) {
      const uint16_t* p = row + 3 * x;
      if (p[1] >= threshold) continue;
      ++count;
      for (int c = 0; c < 3; ++c) sum[c] += static_cast<float>(p[c]);
    }
  }
  // Too few dark pixels for a mean is not an error: the image stays unchanged.
  if (count < 10) return Status(kOk);
  const float mB = sum[0] / static_cast<float>(count), mG = sum[1] / static_cast<float>(count),
              mR = sum[2] / static_cast<float>(count);
  float dR = (mR - mG) * neutral[0], dB = (mB - mG) * neutral[2];
  if (TimingLogs()) LLOG(INFO) << "RB x: " << dR << " " << dB;
  // The negated tests also stop on NaN. Red and blue must both exceed green, by amounts within a
  // factor of 7 of each other.
  if (!(dR >= 1) || !(dB >= 1) || dR / dB > 7 || dR / dB < 0.14285715f) return Status(kOk);
  if (std::fabs(dR - dB) > 10) {
    // Pulls the two together but keeps their product: 40 and 10 become about 28.3 and 14.1.
    const float g = std::sqrt(dB * dR);
    dR = std::sqrt(g * dR);
    dB = std::sqrt(g * dB);
  }
  // Dividing by the neutral undoes the weighting above, giving an offset in image units.
  const auto offR = static_cast<int32_t>(dR / neutral[0] + 0.5f);
  const auto offB = static_cast<int32_t>(dB / neutral[2] + 0.5f);
  if (TimingLogs()) LLOG(INFO) << "RB offset: " << offR << " " << offB;
  wb::forEachRow(img.rows, [&](int y) {
    uint16_t* p = img.ptr<uint16_t>(y);
    for (int x = 0; x < img.cols; ++x) {
      // Computed as int, so a sample below the offset stops at 0. Green is never changed.
      p[3 * x] = static_cast<uint16_t>(std::max(0, p[3 * x] - offB));
      p[3 * x + 2] = static_cast<uint16_t>(std::max(0, p[3 * x + 2] - offR));
    }
  });
  if (TimingLogs()) LLOG(INFO) << "Black Fix: " << wb::elapsedMs(start);
  return Status(kOk);
}

}  // namespace rir::isp
