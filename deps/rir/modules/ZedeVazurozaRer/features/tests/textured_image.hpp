// Test image of the SURF tests and benchmark: grey shapes on a smooth random
// background.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace surf_fixture {

// Grey shapes of random size and level on a smooth random background, lightly
// blurred: corners and blobs at many scales.
inline cv::Mat texturedImage(cv::Size size, uint64_t seed) {
  cv::RNG rng(seed);
  cv::Mat noise(size.height / 8 + 1, size.width / 8 + 1, CV_8U);
  rng.fill(noise, cv::RNG::UNIFORM, 40, 200);
  cv::Mat img;
  cv::resize(noise, img, size, 0, 0, cv::INTER_CUBIC);
  const int shapes = size.area() / 1500;
  for (int k = 0; k < shapes; ++k) {
    const cv::Point c(rng.uniform(0, size.width), rng.uniform(0, size.height));
    const int r = rng.uniform(3, 25);
    const cv::Scalar v(rng.uniform(0, 256));
    if (k % 2)
      cv::circle(img, c, r, v, cv::FILLED, cv::LINE_AA);
    else
      cv::rectangle(img, c, c + cv::Point(r, rng.uniform(3, 25)), v, cv::FILLED);
  }
  cv::GaussianBlur(img, img, cv::Size(), 1.0);
  return img;
}

}  // namespace surf_fixture
