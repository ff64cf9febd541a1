// The multi-scale box filter's fusion: method 1 against the closed form
// from cv::blur (reflect-101) in double, the band counts, the refusals that
// leave everything untouched, and method 2 against a Laplacian-pyramid
// blend written here.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <tbb/global_control.h>

#include "isp/multi_scale_box_filter.h"

namespace {

// A window of 1 returns a copy, which makes level 0 the unfiltered input. cv::blur keeps the
// depth, so means of 8-bit images are rounded before the caller widens them.
cv::Mat Blur(const cv::Mat& m, int n) {
  cv::Mat out;
  if (n <= 1) return m.clone();
  cv::blur(m, out, cv::Size(n, n), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  return out;
}

// Σᵢ [Σₖ (Lₖ − Lₖ₊₁) box(wₖ)(Wᵢ) + L_K box(w_K)(Wᵢ)] in double, Lₖ the
// image's box means in its own depth.
cv::Mat ClosedForm(const std::vector<cv::Mat>& images, const std::vector<cv::Mat>& weights) {
  const int bands = rir::MultiScaleBoxFilter::BandCount(std::min(images[0].rows, images[0].cols));
  // Gives windows of 1, 5, 17, 65 and 257 for k = 0 to 4.
  auto window = [](int k) { return k == 0 ? 1 : (1 << (2 * k)) + 1; };
  cv::Mat sum = cv::Mat::zeros(images[0].size(), CV_64F);
  for (size_t i = 0; i < images.size(); ++i) {
    std::vector<cv::Mat> l;
    // Runs up to and including bands, because the last difference needs the level above it.
    for (int k = 0; k <= bands; ++k) {
      cv::Mat d;
      Blur(images[i], window(k)).convertTo(d, CV_64F);
      l.push_back(d);
    }
    cv::Mat w;
    for (int k = 0; k < bands; ++k) {
      Blur(weights[i], window(k)).convertTo(w, CV_64F);
      sum += (l[k] - l[k + 1]).mul(w);
    }
    // The coarsest level closes the sum: with a weight of one everywhere the differences telescope
    // to l[0] - l[bands], and adding l[bands] returns the image.
    Blur(weights[i], window(bands)).convertTo(w, CV_64F);
    sum += l[bands].mul(w);
  }
  return sum;
}

TEST(BoxFusion, MethodOneMatchesClosedForm) {
  cv::RNG rng(5);
  std::vector<cv::Mat> images, weights;
  cv::Mat total = cv::Mat::zeros(150, 300, CV_32F);
  for (int i = 0; i < 3; ++i) {
    cv::Mat im(150, 300, CV_8UC1), w(150, 300, CV_32FC1);
    rng.fill(im, cv::RNG::UNIFORM, 0, 256);
    // The lower bound of 0.01 keeps the total of three weights above zero, so the division below
    // is defined at each pixel.
    rng.fill(w, cv::RNG::UNIFORM, 0.01f, 1.0f);
    images.push_back(im);
    weights.push_back(w);
    total += w;
  }
  for (auto& w : weights) w /= total;
  rir::MultiScaleBoxFilter f;
  // The fill of 7 would show up in the comparison if Run added to the old contents.
  cv::Mat out(150, 300, CV_32FC1, cv::Scalar(7));
  ASSERT_EQ(f.Run(images, weights, out), 0);
  ASSERT_EQ(out.type(), CV_32FC1);
  cv::Mat expect = ClosedForm(images, weights), got;
  out.convertTo(got, CV_64F);
  EXPECT_LE(cv::norm(got, expect, cv::NORM_INF), 1e-3);
}

TEST(BoxFusion, OnesGiveTheImageBackZerosGiveZero) {
  cv::RNG rng(9);
  // Sides 8 and 9 lie on either side of the step from one band to two, and 129 is just past 128,
  // the last side with three.
  for (int side : {3, 8, 9, 33, 129, 513, 2048}) {
    SCOPED_TRACE(side);
    const int cols = side == 2048 ? 2050 : side + 5;
    cv::Mat im(side, cols, CV_8UC1), other(side, cols, CV_8UC1);
    rng.fill(im, cv::RNG::UNIFORM, 0, 256);
    rng.fill(other, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat ones(side, cols, CV_32FC1, cv::Scalar(1)), zeros(side, cols, CV_32FC1, cv::Scalar(0));
    cv::Mat expect;
    im.convertTo(expect, CV_32F);
    rir::MultiScaleBoxFilter f;
    cv::Mat out;
    ASSERT_EQ(f.Run({im}, {ones}, out), 0);
    EXPECT_EQ(cv::norm(out, expect, cv::NORM_INF), 0.0);
    // f and out are reused, so a result left over from the run before would be noticed here and in
    // the all-zero case.
    ASSERT_EQ(f.Run({im, other}, {ones, zeros}, out), 0);
    EXPECT_EQ(cv::norm(out, expect, cv::NORM_INF), 0.0);
    ASSERT_EQ(f.Run({im, other}, {zeros, zeros}, out), 0);
    EXPECT_EQ(cv::norm(out, cv::NORM_INF), 0.0);
  }
}

TEST(BoxFusion, BandCountsBySmallerSide) {
  struct Case {
    int rows, cols, bands;
  };
  // The smaller side alone decides: 9 x 20 has two bands, while 2 x 50 has none.
  const Case cases[] = {{8, 8, 1}, {9, 20, 2}, {128, 128, 3}, {129, 300, 4}, {90, 160, 3}, {3, 3, 1}, {2, 50, 0}};
  for (const Case& c : cases) EXPECT_EQ(rir::MultiScaleBoxFilter::BandCount(std::min(c.rows, c.cols)), c.bands);
}

TEST(BoxFusion, ThreeChannelsShareOneWeight) {
  cv::RNG rng(2);
  cv::Mat im(90, 160, CV_8UC3), w(90, 160, CV_32FC1);
  rng.fill(im, cv::RNG::UNIFORM, 0, 256);
  rng.fill(w, cv::RNG::UNIFORM, 0.0f, 1.0f);
  rir::MultiScaleBoxFilter f;
  cv::Mat out;
  ASSERT_EQ(f.Run({im}, {w}, out), 0);
  ASSERT_EQ(out.type(), CV_32FC3);
  std::vector<cv::Mat> planes, outs;
  cv::split(im, planes);
  cv::split(out, outs);
  // Each plane run alone must equal its channel of the joint run exactly, so channels may not
  // influence each other.
  for (int c = 0; c < 3; ++c) {
    cv::Mat one;
    ASSERT_EQ(f.Run({planes[c]}, {w}, one), 0);
    EXPECT_EQ(cv::norm(one, outs[c], cv::NORM_INF), 0.0);
  }
}

TEST(BoxFusion, RefusedRunsTouchNothing) {
  const cv::Mat im(20, 20, CV_8UC1, cv::Scalar(100)), w(20, 20, CV_32FC1, cv::Scalar(1));
  struct Case {
    int method;
    std::vector<cv::Mat> images, weights;
  };
  // Covers unknown methods, empty or unequal lists, an image with too small a side, 2 and 4
  // channels, and weights that are not float. Method 2 refuses empty lists as well.
  const Case cases[] = {
      {0, {im}, {w}},
      {3, {im}, {w}},
      {1, {}, {}},
      {1, {im, im}, {w}},
      {1, {cv::Mat(2, 20, CV_8UC1, cv::Scalar(1))}, {cv::Mat(2, 20, CV_32FC1, cv::Scalar(1))}},
      {1, {cv::Mat(20, 20, CV_8UC2, cv::Scalar(1))}, {w}},
      {1, {cv::Mat(20, 20, CV_8UC4, cv::Scalar(1))}, {w}},
      {1, {im}, {cv::Mat(20, 20, CV_8UC1, cv::Scalar(1))}},
      {2, {}, {}},
  };
  for (const Case& c : cases) {
    rir::MultiScaleBoxFilter f;
    f.method_ = c.method;
    cv::Mat out(4, 4, CV_8UC1, cv::Scalar(42));
    // The pointer reveals a reallocation, the count of values other than 42 a write into the old
    // buffer.
    const uchar* data = out.data;
    EXPECT_EQ(f.Run(c.images, c.weights, out), -1);
    EXPECT_EQ(out.data, data);
    EXPECT_EQ(cv::countNonZero(out != 42), 0);
  }
}

// The pyramid blend written out: Gaussian levels by 3 × 3 blur and bilinear
// halving (rounded up), Laplacian levels in float, collapsed.
cv::Mat PyramidBlend(const cv::Mat& image, const cv::Mat& weight) {
  std::vector<cv::Mat> g{image.clone()}, gw{weight.clone()};
  // Rounding up keeps sides from reaching 0, so the loop ends at one pixel: 5 x 3 goes to 3 x 2, 2
  // x 1 and 1 x 1. Image and weight are halved together and keep matching sizes.
  while (g.back().rows > 1 || g.back().cols > 1) {
    cv::Mat a, b;
    cv::GaussianBlur(g.back(), a, cv::Size(3, 3), 0);
    cv::GaussianBlur(gw.back(), b, cv::Size(3, 3), 0);
    const cv::Size half((a.cols + 1) / 2, (a.rows + 1) / 2);
    cv::resize(a, a, half);
    cv::resize(b, b, half);
    g.push_back(a);
    gw.push_back(b);
  }
  cv::Mat m;
  // The collapse starts from the coarsest level, which is weighted directly because no coarser one
  // exists to subtract.
  g.back().convertTo(m, CV_32F);
  m = m.mul(gw.back());
  for (int j = static_cast<int>(g.size()) - 2; j >= 0; --j) {
    cv::Mat gj, up, upf;
    g[j].convertTo(gj, CV_32F);
    // The upscaling is done in the image's own depth and converted afterwards, so its rounding is
    // part of the expected value; converting first would give slightly different bands.
    cv::resize(g[j + 1], up, g[j].size());
    up.convertTo(upf, CV_32F);
    // The running sum must reach this level's size before the weighted band is added.
    cv::resize(m, m, g[j].size());
    m += (gj - upf).mul(gw[j]);
  }
  return m;
}

TEST(BoxFusion, MethodTwoIsALaplacianPyramidBlend) {
  cv::RNG rng(4);
  for (cv::Size size : {cv::Size(1, 1), cv::Size(5, 3), cv::Size(37, 21)}) {
    cv::Mat a(size, CV_8UC1), b(size, CV_8UC1), wa(size, CV_32FC1), wb;
    rng.fill(a, cv::RNG::UNIFORM, 0, 256);
    rng.fill(b, cv::RNG::UNIFORM, 0, 256);
    rng.fill(wa, cv::RNG::UNIFORM, 0.0f, 1.0f);
    wb = 1.0f - wa;
    rir::MultiScaleBoxFilter f;
    f.method_ = 2;
    // Starts with a size and type that don't fit, so Run has to replace the buffer.
    cv::Mat out(3, 3, CV_8UC1);
    ASSERT_EQ(f.Run({a, b}, {wa, wb}, out), 0);
    ASSERT_EQ(out.size(), size);
    const cv::Mat expect = PyramidBlend(a, wa) + PyramidBlend(b, wb);
    EXPECT_LE(cv::norm(out, expect, cv::NORM_INF), 1e-3) << size;
  }
  // One pixel: the image times its weight.
  rir::MultiScaleBoxFilter f;
  f.method_ = 2;
  cv::Mat out;
  ASSERT_EQ(f.Run({cv::Mat(1, 1, CV_8UC1, cv::Scalar(200))}, {cv::Mat(1, 1, CV_32FC1, cv::Scalar(0.25))}, out), 0);
  EXPECT_FLOAT_EQ(out.at<float>(0, 0), 50.0f);
}

TEST(BoxFusion, NotClampedAndOpenCvErrorsPassThrough) {
  // Weights summing to one that switch between a black and a white image
  // pixel by pixel: the bands overshoot below 0 and above 255.
  cv::Mat black(64, 64, CV_8UC1, cv::Scalar(0)), white(64, 64, CV_8UC1, cv::Scalar(255));
  // The weight alternates between 0 and 1 in 8 x 8 tiles, and the second image gets the
  // complement. Such hard edges leave the blurred weights of different bands unequal, so the bands
  // no longer cancel.
  cv::Mat wa(64, 64, CV_32FC1);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) wa.at<float>(y, x) = ((x / 8 + y / 8) % 2) ? 1.0f : 0.0f;
  cv::Mat a(64, 64, CV_8UC1), b(64, 64, CV_8UC1);
  cv::RNG(1).fill(a, cv::RNG::UNIFORM, 0, 256);
  cv::RNG(2).fill(b, cv::RNG::UNIFORM, 0, 256);
  rir::MultiScaleBoxFilter f;
  cv::Mat out;
  ASSERT_EQ(f.Run({a, b}, {wa, 1.0f - wa}, out), 0);
  double lo, hi;
  cv::minMaxLoc(out, &lo, &hi);
  // Overshoot on one side is enough.
  EXPECT_TRUE(lo < 0 || hi > 255) << lo << " " << hi;
  // Method 2 with weights of another channel count than the image.
  f.method_ = 2;
  // Method 1 accepts one weight channel for three image channels; here the mismatch surfaces as an
  // OpenCV exception instead of -1.
  EXPECT_THROW(f.Run({cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(1))}, {cv::Mat(8, 8, CV_32FC1, cv::Scalar(1))}, out),
               cv::Exception);
}

TEST(BoxFusion, SameResultOnOneAndManyThreads) {
  cv::RNG rng(8);
  cv::Mat im(300, 400, CV_16UC3), w(300, 400, CV_32FC1);
  rng.fill(im, cv::RNG::UNIFORM, 0, 65536);
  rng.fill(w, cv::RNG::UNIFORM, 0.0f, 1.0f);
  cv::Mat one, many;
  {
    // The scope ends this limit before the next one is set; with both alive, TBB would apply the
    // smaller and the second run would also use one thread.
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    rir::MultiScaleBoxFilter f;
    ASSERT_EQ(f.Run({im}, {w}, one), 0);
  }
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 15);
    rir::MultiScaleBoxFilter f;
    ASSERT_EQ(f.Run({im}, {w}, many), 0);
  }
  // Demands bit-equal values, so how the work is divided may not alter the order of floating-point
  // sums.
  EXPECT_EQ(cv::norm(one, many, cv::NORM_INF), 0.0);
}

}  // namespace
