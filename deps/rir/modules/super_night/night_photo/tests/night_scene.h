// Night fixtures made at test time: a dark chart with a flat patch, and
// noisy, slightly shifted shots of it.
#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace night_test {

// The flat patch of Chart, and its inside away from shifts and filters.
inline cv::Rect FlatPatch(cv::Size size) {
  return cv::Rect(size.width * 3 / 8, size.height * 3 / 8, size.width / 4, size.height / 4);
}
inline cv::Rect FlatInside(cv::Size size) {
  const cv::Rect r = FlatPatch(size);
  return cv::Rect(r.x + 12, r.y + 12, r.width - 24, r.height - 24);
}

// A chart of coloured blocks and soft edges around a flat grey patch (the
// centre quarter), scaled to the mean `mean`.
inline cv::Mat Chart(cv::Size size, double mean) {
  cv::Mat chart(size, CV_32FC3, cv::Scalar::all(0));
  cv::RNG rng(11);
  const int bw = size.width / 8, bh = size.height / 6;
  for (int y = 0; y < size.height; y += bh)
    for (int x = 0; x < size.width; x += bw)
      chart(cv::Rect(x, y, std::min(bw, size.width - x), std::min(bh, size.height - y)))
          .setTo(cv::Scalar(rng.uniform(5, 80), rng.uniform(5, 80), rng.uniform(5, 80)));
  cv::GaussianBlur(chart, chart, cv::Size(0, 0), 1.5);
  chart(FlatPatch(size)).setTo(cv::Scalar::all(40));
  const cv::Scalar m = cv::mean(chart);
  chart *= mean / ((m[0] + m[1] + m[2]) / 3.0);
  cv::Mat out;
  chart.convertTo(out, CV_8UC3);
  return out;
}

// Shot k: the chart moved by a sub-pixel shift (cv::warpAffine), with
// Gaussian noise of `sigma`.
inline cv::Mat Shot(const cv::Mat& chart, int k, double sigma) {
  const double dx = 0.35 * ((k * 7) % 5 - 2), dy = 0.3 * ((k * 3) % 5 - 2);
  const cv::Matx23d m(1, 0, dx, 0, 1, dy);
  cv::Mat moved;
  cv::warpAffine(chart, moved, m, chart.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT101);
  cv::Mat noise(chart.size(), CV_16SC3);
  cv::RNG rng(100 + k);
  rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
  cv::Mat shot;
  cv::add(moved, noise, shot, cv::noArray(), CV_8UC3);
  return shot;
}

// Standard deviation over mean of the grey of a region.
inline double RelativeNoise(const cv::Mat& image, cv::Rect region) {
  cv::Mat grey;
  cv::cvtColor(image(region), grey, cv::COLOR_BGR2GRAY);
  cv::Scalar mean, dev;
  cv::meanStdDev(grey, mean, dev);
  return dev[0] / mean[0];
}

inline double MeanLevel(const cv::Mat& image) {
  const cv::Scalar m = cv::mean(image);
  return (m[0] + m[1] + m[2]) / 3.0;
}

}  // namespace night_test
