// The box-filter core against cv::boxFilter, and the guided filters against
// OpenCV's contrib guided filter on interior pixels (the borders differ: ours
// replicate, the contrib filter reflects).
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include "imageProc/boxFilterCore.h"
#include "imageProc/guidedFilter.h"

namespace {

using namespace rir::imageProc;

// Smooth shapes with noise, so the filters have edges to keep.
cv::Mat scene(int rows, int cols, int channels, uint64_t seed) {
  cv::Mat m(rows, cols, CV_8UC(channels));
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 40);
  for (int i = 0; i < 12; ++i) {
    const cv::Point c(rng.uniform(0, cols), rng.uniform(0, rows));
    cv::circle(m, c, rng.uniform(5, rows / 3), cv::Scalar(rng.uniform(60, 215), rng.uniform(60, 215), rng.uniform(60, 215)),
               cv::FILLED);
  }
  cv::Mat noise(rows, cols, m.type());
  rng.fill(noise, cv::RNG::UNIFORM, 0, 30);
  cv::add(m, noise, m);
  return m;
}

TEST(BoxFilterCore, SumsLikeCvBoxFilter) {
  cv::Mat img(29, 37, CV_32FC2);
  cv::RNG(1).fill(img, cv::RNG::UNIFORM, 0.0, 1.0);
  for (int border : {cv::BORDER_REPLICATE, cv::BORDER_REFLECT_101}) {
    for (int r : {0, 1, 3, 20, 40}) {
      SCOPED_TRACE(testing::Message() << "border " << border << " radius " << r);
      cv::Mat expected, got(img.size(), img.type());
      cv::boxFilter(img, expected, CV_32F, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), false, border);
      boxSums<2>(img.rows, img.cols, r, border,
                 [&](int y, float* v) { std::copy(img.ptr<float>(y), img.ptr<float>(y) + 2 * img.cols, v); },
                 [&](int y, const float* s) { std::copy(s, s + 2 * img.cols, got.ptr<float>(y)); });
      EXPECT_LT(cv::norm(got, expected, cv::NORM_INF), 2e-6 * (2 * r + 1) * (2 * r + 1) + 1e-5);
    }
  }
}

// Ours (8-bit or float source) against the contrib filter on the same
// images taken × 1/255, both results on the 0..255 scale.
double interiorDifference(const cv::Mat& src, const cv::Mat& guide, int r, float eps, bool color) {
  cv::Mat ours;
  cv::Mat srcF;
  src.convertTo(srcF, CV_32F);
  if (color) {
    guidedFilterColor(srcF, guide, ours, r, eps);
  } else {
    guidedFilterGray(srcF, guide, ours, r, eps);
  }
  cv::Mat p, I, theirs;
  src.convertTo(p, CV_32F, 1.0 / 255);
  guide.convertTo(I, CV_32F, 1.0 / 255);
  cv::ximgproc::guidedFilter(I, p, theirs, r, eps, -1);
  theirs *= 255.0;
  const cv::Rect inner(2 * r, 2 * r, src.cols - 4 * r, src.rows - 4 * r);
  return cv::norm(ours(inner), theirs(inner), cv::NORM_INF);
}

// The colour filter in double precision from cv::boxFilter and
// cv::Matx33d::inv, replicated borders like ours, on the 0..255 scale.
cv::Mat colourReference(const cv::Mat& src, const cv::Mat& guide, int r, double eps) {
  cv::Mat p, I;
  src.convertTo(p, CV_64F, 1.0 / 255);
  guide.convertTo(I, CV_64FC3, 1.0 / 255);
  std::vector<cv::Mat> g;
  cv::split(I, g);
  auto box = [&](const cv::Mat& x) {
    cv::Mat m;
    cv::boxFilter(x, m, CV_64F, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    return m;
  };
  const cv::Mat mp = box(p);
  cv::Mat mI[3], cov[3], S[3][3], A[3];
  for (int c = 0; c < 3; ++c) {
    mI[c] = box(g[c]);
    cov[c] = box(g[c].mul(p)) - mI[c].mul(mp);
  }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) S[a][b] = box(g[a].mul(g[b])) - mI[a].mul(mI[b]) + (a == b ? eps : 0.0);
  for (cv::Mat& a : A) a.create(p.size(), CV_64F);
  for (int y = 0; y < p.rows; ++y) {
    for (int x = 0; x < p.cols; ++x) {
      cv::Matx33d m;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) m(a, b) = S[a][b].at<double>(y, x);
      const cv::Matx13d a = cv::Matx13d(cov[0].at<double>(y, x), cov[1].at<double>(y, x), cov[2].at<double>(y, x)) * m.inv();
      for (int c = 0; c < 3; ++c) A[c].at<double>(y, x) = a(0, c);
    }
  }
  const cv::Mat b = mp - A[0].mul(mI[0]) - A[1].mul(mI[1]) - A[2].mul(mI[2]);
  cv::Mat q = box(A[0]).mul(g[0]) + box(A[1]).mul(g[1]) + box(A[2]).mul(g[2]) + box(b);
  return q * 255.0;
}

TEST(GuidedFilter, GreyAndColourGuidesMatchTheContribFilter) {
  const cv::Mat src = scene(96, 130, 1, 5);
  const cv::Mat colour = scene(96, 130, 3, 6);
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  for (int r : {2, 8}) {
    for (float eps : {0.05f, 0.01f}) {
      SCOPED_TRACE(testing::Message() << "radius " << r << " eps " << eps);
      EXPECT_LT(interiorDifference(src, grey, r, eps, false), 0.02);
      EXPECT_LT(interiorDifference(src, colour, r, eps, true), 0.05);
    }
    // With a small eps the contrib colour filter loses precision in single
    // precision (tens of levels here); a double-precision reference holds
    // ours, on every pixel (the same borders).
    for (float eps : {0.001f, 0.0001f}) {
      SCOPED_TRACE(testing::Message() << "radius " << r << " eps " << eps);
      EXPECT_LT(interiorDifference(src, grey, r, eps, false), 0.05);
      cv::Mat ours, srcF;
      src.convertTo(srcF, CV_32F);
      guidedFilterColor(srcF, colour, ours, r, eps);
      cv::Mat ours64;
      ours.convertTo(ours64, CV_64F);
      EXPECT_LT(cv::norm(ours64, colourReference(src, colour, r, eps), cv::NORM_INF), 0.05);
    }
  }
  // 8-bit results are the float results rounded.
  cv::Mat ours8, oursF, srcF;
  src.convertTo(srcF, CV_32F);
  guidedFilterColor(src, colour, ours8, 4, 0.01f);
  guidedFilterColor(srcF, colour, oursF, 4, 0.01f);
  ASSERT_EQ(ours8.type(), CV_8UC1);
  cv::Mat rounded;
  oursF.convertTo(rounded, CV_8U);
  EXPECT_LE(cv::norm(ours8, rounded, cv::NORM_INF), 1.0);
}

TEST(GuidedFilter, InPlaceAndTheDispatch) {
  const cv::Mat colour = scene(40, 50, 3, 7);
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  cv::Mat t(40, 50, CV_32F);
  cv::RNG(8).fill(t, cv::RNG::UNIFORM, 0.2, 1.0);
  cv::Mat expected, inPlace = t.clone();
  guidedFilterGray(t, grey, expected, 5, 0.001f);
  guidedFilter(inPlace, grey, inPlace, 5, 0.001f);
  EXPECT_EQ(cv::norm(inPlace, expected, cv::NORM_INF), 0.0);
  ASSERT_EQ(expected.type(), CV_32F);

  // Radius 0 copies.
  cv::Mat out;
  guidedFilter(colour, grey, out, 0, 0.01f);
  EXPECT_EQ(cv::norm(out, colour, cv::NORM_INF), 0.0);
  // Three channels: plane by plane.
  guidedFilter(colour, grey, out, 3, 0.01f);
  std::vector<cv::Mat> planes;
  cv::split(colour, planes);
  cv::Mat plane1;
  guidedFilterGray(planes[1], grey, plane1, 3, 0.01f);
  std::vector<cv::Mat> got;
  cv::split(out, got);
  EXPECT_EQ(cv::norm(got[1], plane1, cv::NORM_INF), 0.0);
  guidedFilter(colour, colour, out, 3, 0.01f);
  cv::Mat plane2;
  guidedFilterColor(planes[2], colour, plane2, 3, 0.01f);
  cv::split(out, got);
  EXPECT_EQ(cv::norm(got[2], plane2, cv::NORM_INF), 0.0);

  // A two-channel source leaves the output alone.
  cv::Mat two(40, 50, CV_8UC2, cv::Scalar(1, 2)), untouched(3, 3, CV_8UC1, cv::Scalar(9));
  guidedFilter(two, grey, untouched, 3, 0.01f);
  EXPECT_EQ(untouched.size(), cv::Size(3, 3));
  // The colour filter given the wrong channel counts says so and writes nothing.
  testing::internal::CaptureStdout();
  guidedFilterColor(colour, colour, untouched, 3, 0.01f);
  guidedFilterColor(grey, grey, untouched, 3, 0.01f);
  const std::string said = testing::internal::GetCapturedStdout();
  const std::string line = "Please input gray scale image as src, and color image as guidance.\n";
  EXPECT_EQ(said, line + line);
  EXPECT_EQ(untouched.size(), cv::Size(3, 3));
}

}  // namespace
