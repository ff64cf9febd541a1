// The histogram picture, the power-law table and the blue-excess clamp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "imageProc/imageProc.h"
#include "llog/llog.h"

namespace rir::imageProc {

namespace {

int logged(const char* text, int code) {
  if (code != 0) LLOG(ERROR) << text << code;
  return code;
}

}  // namespace

int histogram(cv::InputArray src, std::vector<cv::Vec4f>& record, cv::Mat& picture) {
  constexpr const char* kError = "Histogram Error code : ";
  if (src.kind() != cv::_InputArray::MAT) return logged(kError, -1);
  const cv::Mat s = src.getMat();
  // An empty source passes whatever its type: it yields 256 zero records and a picture without
  // bars, not an error.
  if (!s.empty() && s.type() != CV_8UC3) return logged(kError, -2);
  if (record.size() == 256) {
    std::fill(record.begin(), record.end(), cv::Vec4f::all(0.0f));
  } else {
    record.assign(256, cv::Vec4f::all(0.0f));
  }
  // create() keeps a buffer that already has this size and type, old pixels included, and the
  // drawing below adds to what is there, so the picture must be cleared first.
  picture.create(128, 256, CV_8UC3);
  picture.setTo(cv::Scalar::all(0));

  using Counts = std::array<std::array<int64_t, 4>, 256>;
  Counts total{};
  std::mutex lock;
  cv::parallel_for_(cv::Range(0, s.rows), [&](const cv::Range& r) {
    Counts local{};
    for (int y = r.start; y < r.end; ++y) {
      const uint8_t* p = s.ptr<uint8_t>(y);
      for (int x = 0; x < s.cols; ++x, p += 3) {
        ++local[p[0]][0];
        ++local[p[1]][1];
        ++local[p[2]][2];
        // Lightness is the midpoint of the smallest and largest channel, halves rounded up: (10,
        // 200, 31) gives (10 + 200 + 1) / 2 = 105. The largest result is 255, a valid index.
        const int L = (std::min({p[0], p[1], p[2]}) + std::max({p[0], p[1], p[2]}) + 1) / 2;
        ++local[L][3];
      }
    }
    // Each stripe counts into its own table and takes the lock once, for the merge.
    std::lock_guard<std::mutex> hold(lock);
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 4; ++c) total[i][c] += local[i][c];
  });
  const float pixels = static_cast<float>(s.total());
  if (pixels > 0.0f) {
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 4; ++c) record[i][c] = static_cast<float>(total[i][c]) / pixels;
  }
  for (int i = 0; i < 256; ++i) {
    int top[3];
    // Bars are magnified 50 times: a share of 0.01 starts at row 64 and fills the lower half, and
    // from about 0.02 up the bar takes the full height.
    for (int c = 0; c < 3; ++c) top[c] = static_cast<int>(std::max(0.0f, (1.0f - 50.0f * record[i][c]) * 128.0f));
    for (int c = 0; c < 3; ++c) {
      for (int y = top[c]; y < 128; ++y) {
        uint8_t& v = picture.at<cv::Vec3b>(y, i)[c];
        v = cv::saturate_cast<uint8_t>(v + 255);
      }
    }
    // Only rows above the tallest of the three bars turn grey; the lightness share isn't drawn.
    const int grey = std::min({top[0], top[1], top[2]});
    for (int y = 0; y < grey; ++y) {
      cv::Vec3b& v = picture.at<cv::Vec3b>(y, i);
      for (int c = 0; c < 3; ++c) v[c] = cv::saturate_cast<uint8_t>(v[c] + 128);
    }
  }
  return 0;
}

int gamma(cv::InputArray src, cv::OutputArray dst, double exponent) {
  constexpr const char* kError = "Gamma Error code : ";
  if (src.kind() != cv::_InputArray::MAT || dst.kind() != cv::_InputArray::MAT) return logged(kError, -1);
  uint8_t table[256];
  const float e = static_cast<float>(exponent);
  for (int i = 0; i < 256; ++i) {
    const float v = std::floor(255.0f * std::pow(static_cast<float>(i) / 255.0f, e) + 0.5f);
    // The cap comes before the cast, since converting an out-of-range float is undefined; a
    // negative exponent makes entry 0 infinite and so 255.
    table[i] = v >= 0.0f ? static_cast<uint8_t>(std::min(v, 255.0f)) : 0;  // NaN gives 0
  }
  // Working on a clone lets src and dst be the same matrix.
  cv::Mat copy = src.getMat().clone();
  const size_t rowBytes = copy.cols * copy.elemSize();
  cv::parallel_for_(cv::Range(0, copy.rows), [&](const cv::Range& r) {
    for (int y = r.start; y < r.end; ++y) {
      uint8_t* p = copy.ptr<uint8_t>(y);
      for (size_t i = 0; i < rowBytes; ++i) p[i] = table[p[i]];
    }
  });
  copy.copyTo(dst);
  return 0;
}

int clampBlueToGreen(cv::InputArray src, cv::OutputArray dst, int flag) {
  constexpr const char* kError = "ClampBlueToGreen Error code : ";
  if (src.kind() != cv::_InputArray::MAT || dst.kind() != cv::_InputArray::MAT) return logged(kError, -1);
  const cv::Mat s = src.getMat();
  if (s.empty()) return logged(kError, -1);
  if (s.type() != CV_8UC3) return logged(kError, -2);
  cv::Mat& d = dst.getMatRef();
  // With a nonzero flag and a dst of matching size and type nothing is copied, and the clamp works
  // on the pixels dst already holds.
  if (d.size() != s.size() || d.type() != s.type() || flag == 0) s.copyTo(d);
  cv::parallel_for_(cv::Range(0, d.rows), [&](const cv::Range& r) {
    for (int y = r.start; y < r.end; ++y) {
      uint8_t* p = d.ptr<uint8_t>(y);
      for (int x = 0; x < d.cols; ++x, p += 3) {
        const int B = p[0], G = p[1], R = p[2];
        if (B <= G) continue;
        // Red loses at most 0.33 of the blue excess and isn't cut below green: B 200, G 100, R 110
        // has cut = min(33, 10) = 10, so B and R both end at 100.
        const float cut = std::min(0.33f * static_cast<float>(B - G), static_cast<float>(std::max(R - G, 0)));
        p[0] = static_cast<uint8_t>(G);
        p[2] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(R) - cut));
      }
    }
  });
  return 0;
}

}  // namespace rir::imageProc
