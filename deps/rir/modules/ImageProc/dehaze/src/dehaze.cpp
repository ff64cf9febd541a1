/*
 * Estimates how much haze lies over each pixel of an 8-bit BGR picture and divides it out. Data
 * passes through members: darkChannel fills the per-channel minima and their combined minimum,
 * atmosphericLight picks the light colour from the latter, and transmission turns minima and light
 * into a float map. A guided filter then smooths that map along the edges of the grey picture
 * before recover applies it. The order matters because each step reads what the previous one left
 * behind. Bad input is logged and leaves the output untouched.
 */
#include "imageProc/dehaze.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "imageProc/guidedFilter.h"
#include "imageProc/imageProc.h"
#include "llog/llog.h"
#include "six_bands.h"

namespace rir::imageProc {

namespace {

// The dehaze reads exactly three 8-bit channels per pixel.
bool acceptable(const cv::Mat& src, const char* what) {
  if (src.type() == CV_8UC3 && !src.empty()) return true;
  LLOG(ERROR) << what << ": the dehaze takes 8-bit BGR images only (type " << src.type() << ", "
              << src.cols << " x " << src.rows << ")";
  return false;
}

// With the default border value cv::erode leaves pixels outside the image out of the minimum, so
// edges are not darkened. The element may have any shape, as minFilter passes its own.
void erodeSquare(const cv::Mat& src, cv::Mat& dst, const cv::Mat& element) {
  cv::erode(src, dst, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
}

}  // namespace

void minFilter(const cv::Mat& src, cv::Mat& dst, int size, int shape) {
  erodeSquare(src, dst, cv::getStructuringElement(shape, cv::Size(size, size)));
}

void minFilter(const cv::Mat& src, cv::Mat& dst, int radius) { minFilter(src, dst, 2 * radius + 1, cv::MORPH_RECT); }

// The three empty planes exist from the start, so transmission can test minima_[0] before any dark
// channel has been computed.
DarkChannelDehazer::DarkChannelDehazer() : minima_(3), light_(0, 0, 0, 0) {}

// A change of size drops all the maps together, so that maps of two sizes never mix. At an
// unchanged size the old contents stay until they are overwritten.
void DarkChannelDehazer::setSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  dark_.release();
  transmission_.release();
  for (cv::Mat& m : minima_) m.release();
}

// The minimum over window and channels is split into one erosion per plane and a per-pixel minimum
// of the three. The separate planes are kept because transmission must divide each channel by its
// own light before comparing them.
void DarkChannelDehazer::darkChannel(const cv::Mat& src, int radius) {
  if (!acceptable(src, "darkChannel")) return;
  setSize(src.cols, src.rows);
  if (dark_.empty()) dark_.create(height_, width_, CV_8UC1);
  std::vector<cv::Mat> planes;
  cv::split(src, planes);
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
  for (int c = 0; c < 3; ++c) erodeSquare(planes[c], minima_[c], element);
  detail::runSixBands(height_, [this](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint8_t* b = minima_[0].ptr<uint8_t>(y);
      const uint8_t* g = minima_[1].ptr<uint8_t>(y);
      const uint8_t* r = minima_[2].ptr<uint8_t>(y);
      uint8_t* d = dark_.ptr<uint8_t>(y);
      for (int x = 0; x < width_; ++x) d[x] = std::min({b[x], g[x], r[x]});
    }
  });
}

// Averages the source colour where the dark channel is brightest, found through a histogram walked
// down from 255. With 1000 pixels, percent 0.9, four pixels at 255 and six at 254, the share
// passes 0.9 % at 254 (10 pixels, 1.0 %), so the four pixels above 254 are averaged.
void DarkChannelDehazer::atmosphericLight(const cv::Mat& src, double percent) {
  if (!acceptable(src, "atmosphericLight")) return;
  if (dark_.size() != src.size()) {
    LLOG(ERROR) << "atmosphericLight: no dark channel of the source's size";
    return;
  }
  int64_t counts[256] = {};
  for (int y = 0; y < dark_.rows; ++y) {
    const uint8_t* d = dark_.ptr<uint8_t>(y);
    for (int x = 0; x < dark_.cols; ++x) ++counts[d[x]];
  }
  const double pixels = static_cast<double>(dark_.total());
  int level = 0;
  int64_t accumulated = 0;
  for (int l = 255; l >= 0; --l) {
    accumulated += counts[l];
    // If percent is 100 or more the test never holds and level stays 0, which selects every pixel
    // whose dark value is above 0.
    if (static_cast<double>(accumulated) * 100.0 / pixels > percent) {
      level = l;
      break;
    }
  }
  // At 255 the brightest level itself is still taken. When no pixel lies
  // above the level (a sky of one level holding more than the share), the
  // pixels at the level are taken instead of none.
  double sum[3] = {0, 0, 0};
  int64_t n = 0;
  auto gather = [&](int above) {
    for (int y = 0; y < src.rows; ++y) {
      const uint8_t* d = dark_.ptr<uint8_t>(y);
      const uint8_t* p = src.ptr<uint8_t>(y);
      for (int x = 0; x < src.cols; ++x, p += 3) {
        if (d[x] <= above || (p[0] == 0 && p[1] == 0 && p[2] == 0)) continue;
        sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
        ++n;
      }
    }
  };
  gather(level == 255 ? 254 : level);
  if (n == 0 && level > 0) gather(level - 1);
  for (int c = 0; c < 3; ++c) {
    const double mean = n > 0 ? sum[c] / static_cast<double>(n) : 0.0;
    // A light of 0 in a channel (no pixel qualified, or a channel without
    // light) would divide the transmission by zero.
    light_[c] = std::max(mean, 1.0);
  }
  light_[3] = 0.0;
}

// Computes t = 1 - omega × min(minimum / light) over the channels. The light is constant across
// the picture, so dividing the eroded planes equals eroding the divided ones. With minima of 100,
// a light of 200 and omega 0.95, t is 0.525. atmosphericLight must have run first, as light_
// starts at zero.
void DarkChannelDehazer::transmission(float omega) {
  if (minima_[0].size() != cv::Size(width_, height_) || width_ == 0) {
    LLOG(ERROR) << "transmission: no dark channel yet";
    return;
  }
  transmission_.create(height_, width_, CV_32FC1);
  transmission_.setTo(cv::Scalar(1.0));
  const float inv[3] = {static_cast<float>(1.0 / light_[0]), static_cast<float>(1.0 / light_[1]),
                        static_cast<float>(1.0 / light_[2])};
  detail::runSixBands(height_, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint8_t* b = minima_[0].ptr<uint8_t>(y);
      const uint8_t* g = minima_[1].ptr<uint8_t>(y);
      const uint8_t* r = minima_[2].ptr<uint8_t>(y);
      float* t = transmission_.ptr<float>(y);
      for (int x = 0; x < width_; ++x) {
        const float m = std::min({b[x] * inv[0], g[x] * inv[1], r[x] * inv[2]});
        t[x] -= omega * m;
      }
    }
  });
}

void DarkChannelDehazer::recover(const cv::Mat& src, const cv::Mat& t, const cv::Scalar& light, cv::Mat& dst,
                                 float t0) {
  if (!acceptable(src, "recover")) return;
  if (t.size() != src.size() || t.type() != CV_32FC1) {
    LLOG(ERROR) << "recover: the transmission is not a float image of the source's size";
    return;
  }
  if (dst.size() != src.size() || dst.type() != src.type()) dst = cv::Mat::zeros(src.size(), src.type());
  const double A[3] = {light[0], light[1], light[2]};
  detail::runSixBands(src.rows, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint8_t* p = src.ptr<uint8_t>(y);
      const float* tr = t.ptr<float>(y);
      uint8_t* o = dst.ptr<uint8_t>(y);
      for (int x = 0; x < src.cols; ++x, p += 3, o += 3) {
        const double tt = std::max(tr[x], t0);
        for (int c = 0; c < 3; ++c) o[c] = cv::saturate_cast<uint8_t>((p[c] - A[c]) / tt + A[c]);
      }
    }
  });
}

void DarkChannelDehazer::run(const cv::Mat& src, cv::Mat& dst, int radius, double percent, int guideRadius,
                             double eps, float omega) {
  if (!acceptable(src, "run")) return;
  // This early return leaves the maps and light of an earlier run in place.
  if (std::fabs(omega) < 0.001f) {
    src.copyTo(dst);
    return;
  }
  setSize(src.cols, src.rows);
  darkChannel(src, radius);
  atmosphericLight(src, percent);
  transmission(omega);
  cv::Mat grey;
  cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
  // Filtered in place, so transmission_ and its view hold the refined map afterwards.
  guidedFilter(transmission_, grey, transmission_, guideRadius, static_cast<float>(eps));
  recover(src, transmission_, light_, dst, 0.3f);
}

void DarkChannelDehazer::runScaled(const cv::Mat& src, cv::Mat& dst, int radius, double percent, int guideRadius,
                                   double eps, float omega, float scale) {
  if (!acceptable(src, "runScaled")) return;
  if (std::fabs(omega) < 0.001f) {
    src.copyTo(dst);
    return;
  }
  // The clamped scale is stored, and scale() reports it after the run.
  scale_ = std::clamp(scale, 0.1f, 1.2f);
  cv::Mat small;
  if (cvRound(src.cols * scale_) > 0 && cvRound(src.rows * scale_) > 0) {
    cv::resize(src, small, cv::Size(), scale_, scale_, cv::INTER_LINEAR);
  } else {
    // A picture a few pixels wide would shrink to nothing.
    cv::resize(src, small, cv::Size(std::max(1, cvRound(src.cols * scale_)), std::max(1, cvRound(src.rows * scale_))),
               0, 0, cv::INTER_LINEAR);
  }
  setSize(small.cols, small.rows);
  // Both radii shrink with the picture so the windows cover the same part of the scene; fractions
  // are cut off, so 33 at scale 0.5 becomes 16.
  darkChannel(small, static_cast<int>(static_cast<float>(radius) * scale_));
  atmosphericLight(small, percent);
  transmission(omega);
  cv::Mat grey;
  cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
  guidedFilter(transmission_, grey, transmission_, static_cast<int>(static_cast<float>(guideRadius) * scale_),
               static_cast<float>(eps));
  cv::Mat full;
  // The enlarged map stays local: transmission_, width_ and height_ keep describing the small
  // image.
  cv::resize(transmission_, full, src.size(), 0, 0, cv::INTER_LINEAR);
  recover(src, full, light_, dst, 0.3f);
}

void DarkChannelDehazer::lightImage(cv::Mat& picture) const {
  picture.create(height_, width_, CV_8UC3);
  picture.setTo(light_);
}

void DarkChannelDehazer::transmissionView(cv::Mat& picture, bool jet) const {
  cv::Mat grey;
  // Maps 0..1 to 0..255; values below 0, possible where a minimum exceeds the light, saturate to
  // black.
  transmission_.convertTo(grey, CV_8U, 255.0);
  if (jet) {
    cv::applyColorMap(grey, picture, cv::COLORMAP_JET);
  } else {
    cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
  }
}

void DarkChannelDehazer::darkChannelView(cv::Mat& picture, bool jet) const {
  if (jet) {
    cv::applyColorMap(dark_, picture, cv::COLORMAP_JET);
  } else {
    cv::cvtColor(dark_, picture, cv::COLOR_GRAY2BGR);
  }
}

void dehazeEnhance(cv::Mat src, cv::Mat& dst, int strength, int medianSize, int clarityAmount, int shadow) {
  if (!acceptable(src, "dehazeEnhance")) return;
  const int H = src.rows;
  cv::Mat dehazed;
  DarkChannelDehazer dehazer;
  // Window radii follow the picture height: 1080 rows give 8 and 33, halved to 4 and 16 inside.
  // Below 128 rows the dark channel radius is 0, a single pixel.
  dehazer.runScaled(src, dehazed, H / 128, 0.9, H / 32, 0.1, static_cast<float>(strength) / 100.0f, 0.5f);
  cv::Mat median;
  // cv::medianBlur needs an odd aperture: 4 and 5 both give 5, while 0, 1 and negative sizes give
  // 1, which changes nothing.
  cv::medianBlur(dehazed, median, 2 * (std::max(medianSize, 0) / 2) + 1);
  cv::Mat clear;
  clarity(median, clear, clarityAmount);
  highlightAndShadow(clear, dst, 0, shadow);
}

}  // namespace rir::imageProc
