// Haze removal by the dark-channel prior, for 8-bit BGR photos.
//
// The dark channel (the per-pixel minimum over the colour channels of a
// square neighbourhood) gives the atmospheric light and the transmission;
// the transmission is refined by the guided filter with the grey image as
// guide, and every pixel is restored from the haze model
// I = J·t + A·(1 - t). The passes over pixels run on six worker threads.
// One object serves one caller at a time; its intermediate results stay in
// it after a run, for the views and the tuning window.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace rir::imageProc {

class DarkChannelDehazer {
 public:
  DarkChannelDehazer();

  // Full-resolution dehaze. |omega| < 0.001 copies the source. Sources other
  // than CV_8UC3 leave the output alone (one line at severity E).
  void run(const cv::Mat& src, cv::Mat& dst, int radius, double percent, int guideRadius, double eps,
           float omega);
  // The estimates on a copy resized by scale (clamped into 0.1..1.2); only
  // the recovery runs at full resolution.
  void runScaled(const cv::Mat& src, cv::Mat& dst, int radius, double percent, int guideRadius, double eps,
                 float omega, float scale);

  // The steps, in this order.
  void darkChannel(const cv::Mat& src, int radius);
  // percent is a percentage of the pixels (0.1 means 0.1 %). Each light
  // channel is at least 1, so the transmission never divides by zero.
  void atmosphericLight(const cv::Mat& src, double percent);
  void transmission(float omega);
  // (I - A) / max(t, t0) + A per channel, rounded and saturated. An output of
  // another size or type is replaced.
  void recover(const cv::Mat& src, const cv::Mat& transmission, const cv::Scalar& light, cv::Mat& dst,
               float t0);

  // Pictures of the intermediate results (BGR, 8-bit).
  void lightImage(cv::Mat& picture) const;
  void transmissionView(cv::Mat& picture, bool jet) const;
  void darkChannelView(cv::Mat& picture, bool jet) const;

  int width() const { return width_; }
  int height() const { return height_; }
  const cv::Mat& darkChannelImage() const { return dark_; }
  const std::vector<cv::Mat>& channelMinima() const { return minima_; }
  const cv::Mat& transmissionImage() const { return transmission_; }
  cv::Scalar light() const { return light_; }
  float scale() const { return scale_; }

 private:
  // Width and height become the working image's; images of another size are
  // reallocated.
  void setSize(int width, int height);

  int width_ = 0;
  int height_ = 0;
  cv::Mat dark_;                // CV_8UC1, height × width
  std::vector<cv::Mat> minima_;  // the minimum filters of B, G and R
  cv::Mat transmission_;        // CV_32FC1
  cv::Scalar light_;            // B, G, R, 0
  float scale_ = 0.5f;
};

// Erosion with an element of the given shape (cv::MorphShapes) and size, or
// with a square of side 2 × radius + 1; constant border that never wins.
void minFilter(const cv::Mat& src, cv::Mat& dst, int size, int shape);
void minFilter(const cv::Mat& src, cv::Mat& dst, int radius);

// Dehaze at half resolution (omega = strength / 100), a median filter of
// aperture 2 × (medianSize / 2) + 1, then clarity and highlightAndShadow
// (highlight 0, the shadow amount). CV_8UC3 only; other sources leave the
// output alone (one line at severity E).
void dehazeEnhance(cv::Mat src, cv::Mat& dst, int strength, int medianSize, int clarity, int shadow);

// An interactive window with the trackbars "mode", "alpha", "hazerate",
// "hazesize", "ksize" and "e", until the key "q". Needs a display.
void dehazeTuningWindow(DarkChannelDehazer& dehazer, const cv::Mat& src, const std::string& windowName);

}  // namespace rir::imageProc
