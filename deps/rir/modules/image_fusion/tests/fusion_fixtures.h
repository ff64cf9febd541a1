// Panorama pairs of the fusion tests, made here: a smooth, textured panorama
// and its copy with a known colour gain; the renderer's use of a ratio map;
// the colour step across the seam meridians.
#pragma once

#include <cmath>
#include <cstdlib>

#include <opencv2/core.hpp>

namespace fusion_test {

// A smooth, textured panorama: a function of the viewing direction, so it is
// continuous across the wrap and at the poles.
inline cv::Mat panorama(int width, double phase = 0) {
  const int height = width / 2;
  cv::Mat p(height, width, CV_8UC3);
  for (int i = 0; i < height; ++i) {
    const double th = (i + 0.5) * CV_PI / height;
    for (int j = 0; j < width; ++j) {
      const double ph = j * 2 * CV_PI / width;
      const double x = std::sin(th) * std::cos(ph), y = std::sin(th) * std::sin(ph), z = std::cos(th);
      const double t = std::sin(3 * x + phase) * std::cos(2 * y) + 0.5 * std::sin(4 * z);
      p.at<cv::Vec3b>(i, j) = {cv::saturate_cast<uint8_t>(110 + 50 * x + 30 * t),
                               cv::saturate_cast<uint8_t>(120 + 40 * y - 25 * t),
                               cv::saturate_cast<uint8_t>(130 + 45 * z + 20 * t)};
    }
  }
  return p;
}

inline cv::Mat applyMap(const cv::Mat& image, const cv::Mat& map) {
  cv::Mat out(image.size(), CV_8UC3);
  for (int i = 0; i < image.rows; ++i) {
    for (int j = 0; j < image.cols; ++j) {
      for (int k = 0; k < 3; ++k) {
        const float v = image.at<cv::Vec3b>(i, j)[k], r = map.at<cv::Vec3f>(i, j)[k];
        out.at<cv::Vec3b>(i, j)[k] = cv::saturate_cast<uint8_t>((v + 255.0f) * r - 255.0f);
      }
    }
  }
  return out;
}

// Mean absolute difference of the two panoramas along the seam meridians
// (columns W/4 and 3W/4), away from the poles.
inline double seamStep(const cv::Mat& left, const cv::Mat& right) {
  double sum = 0;
  int n = 0;
  for (int col : {left.cols / 4, 3 * left.cols / 4}) {
    for (int i = left.rows / 8; i < left.rows * 7 / 8; ++i) {
      for (int k = 0; k < 3; ++k) {
        sum += std::abs(int(left.at<cv::Vec3b>(i, col)[k]) - int(right.at<cv::Vec3b>(i, col)[k]));
        ++n;
      }
    }
  }
  return sum / n;
}

inline cv::Mat withGain(const cv::Mat& p) {
  cv::Mat out = p.clone();
  for (auto it = out.begin<cv::Vec3b>(); it != out.end<cv::Vec3b>(); ++it) {
    (*it)[0] = cv::saturate_cast<uint8_t>((*it)[0] * 0.85);
    (*it)[2] = cv::saturate_cast<uint8_t>((*it)[2] * 1.1);
  }
  return out;
}

}  // namespace fusion_test
