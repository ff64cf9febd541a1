// The sub-pixel sampler and corner refinement against OpenCV's own routines,
// and their argument checks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <opencv2/imgproc.hpp>

#include "gyrostab/vo/klt_tracker.h"

namespace cor {
namespace {

// Smooth random texture with strong corners: blurred random rectangles.
cv::Mat Texture(cv::Size size, int type, unsigned seed) {
  // A local generator with a fixed seed makes every run draw the same picture.
  std::mt19937 rng(seed);
  cv::Mat img(size, CV_8UC3, cv::Scalar::all(128));
  std::uniform_int_distribution<int> x(0, size.width - 1), y(0, size.height - 1), v(0, 255);
  // The count follows the area: a 40 x 30 image gets 1200 / 40 + 4 = 34 rectangles, a 120 x 90 one
  // gets 274.
  for (int i = 0; i < size.area() / 40 + 4; ++i) {
    const cv::Point p(x(rng), y(rng));
    const cv::Point q = p + cv::Point(x(rng) / 4 + 2, y(rng) / 4 + 2);
    cv::rectangle(img, p, q, cv::Scalar(v(rng), v(rng), v(rng)), cv::FILLED);
  }
  cv::GaussianBlur(img, img, cv::Size(3, 3), 0.8);
  // Every type starts from an 8-bit colour drawing and is converted afterwards, so grey and float
  // images come from the same drawing code.
  if (CV_MAT_CN(type) == 1) cv::cvtColor(img, img, cv::COLOR_BGR2GRAY);
  // Float images span 0 to 1, which is why tolerances for them are far smaller than one grey
  // level.
  if (CV_MAT_DEPTH(type) == CV_32F) img.convertTo(img, CV_MAKETYPE(CV_32F, img.channels()), 1.0 / 255.0);
  return img;
}

// Largest absolute difference over all elements and channels. A type or size mismatch returns 1e9,
// which fails any tolerance used here without letting cv::norm throw.
double MaxDiff(const cv::Mat& a, const cv::Mat& b) {
  EXPECT_EQ(a.type(), b.type());
  EXPECT_EQ(a.size(), b.size());
  if (a.type() != b.type() || a.size() != b.size()) return 1e9;
  return cv::norm(a, b, cv::NORM_INF);
}

// Runs f and hands back the cv::Exception it throws, so that its fields can be checked. If nothing
// is thrown the test is marked failed, and the default exception lets the remaining checks run.
template <typename F>
cv::Exception Raised(F f) {
  try {
    f();
  } catch (const cv::Exception& e) {
    return e;
  }
  ADD_FAILURE() << "no cv::Exception";
  return cv::Exception();
}

TEST(GetRectSubPixel, MatchesOpenCvOnEveryPath) {
  const int imageTypes[] = {CV_8UC1, CV_8UC3, CV_32FC1, CV_32FC3};
  // The last patch is larger than the 40 x 30 image, so it crosses the borders wherever it is
  // centred.
  const cv::Size patches[] = {{1, 1}, {3, 3}, {7, 5}, {13, 13}, {50, 40}};
  // The centres mix fractional and whole positions, points close to an edge, and points so far out
  // that small patches see only replicated border pixels.
  const cv::Point2f centres[] = {{10.3f, 12.7f}, {20.f, 15.f}, {0.2f, 0.4f},   {-5.f, -5.f},  {39.6f, 29.9f},
                                 {45.f, 35.f},   {-30.f, 10.f}, {18.5f, -2.25f}, {12.f, 29.2f}, {80.f, -60.f}};
  for (const int type : imageTypes) {
    const cv::Mat img = Texture({40, 30}, type, 7u + type);
    // A patch type of -1 keeps the image's depth, while CV_32F makes 8-bit images go through the
    // conversion to float.
    for (const int patchType : {-1, CV_32F}) {
      for (const cv::Size& patch : patches) {
        for (const cv::Point2f& c : centres) {
          SCOPED_TRACE(testing::Message() << "type " << type << " patchType " << patchType << " patch " << patch
                                          << " centre " << c);
          cv::Mat ours, theirs;
          getRectSubPixel(img, patch, c, ours, patchType);
          cv::getRectSubPix(img, patch, c, theirs, patchType);
          // 8-bit output is fixed point: it must agree exactly.
          EXPECT_LE(MaxDiff(ours, theirs), ours.depth() == CV_8U ? 0.0 : 1e-5);
        }
      }
    }
  }
}

TEST(GetRectSubPixel, IntegerCentresAndBorders) {
  cv::Mat f = Texture({40, 30}, CV_32FC1, 3);
  cv::Mat patch;
  getRectSubPixel(f, {3, 3}, {10.f, 20.f}, patch);
  // A 3 x 3 patch centred on (10, 20) starts at (9, 19). At a whole position no blending is
  // needed, so the float result must equal the crop exactly.
  EXPECT_EQ(cv::norm(patch, f(cv::Rect(9, 19, 3, 3)), cv::NORM_INF), 0.0);
  getRectSubPixel(f, {3, 3}, {-5.f, -5.f}, patch);
  // The patch covers -6 to -4 on both axes, wholly outside, so every element repeats the corner
  // pixel.
  EXPECT_EQ(cv::norm(patch, cv::Mat(3, 3, CV_32F, cv::Scalar(f.at<float>(0, 0))), cv::NORM_INF), 0.0);

  // 8-bit into float at an integer centre takes the running form with a raised to 1e-4.
  const cv::Mat g = Texture({40, 30}, CV_8UC1, 4);
  getRectSubPixel(g, {3, 3}, {10.f, 20.f}, patch, CV_32F);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The right-hand neighbour gets a weight of 0.0001. Where neighbours differ by more than 10
      // grey levels this shifts the value by more than the 1e-3 tolerance, so a plain copy would
      // be noticed.
      const float expect = 0.9999f * g.at<uchar>(19 + i, 9 + j) + 0.0001f * g.at<uchar>(19 + i, 10 + j);
      EXPECT_NEAR(patch.at<float>(i, j), expect, 1e-3);
    }
}

TEST(GetRectSubPixel, RaisesUnderItsOwnName) {
  cv::Mat patch;
  const cv::Exception channels =
      Raised([&] { getRectSubPixel(cv::Mat(20, 20, CV_8UC2, cv::Scalar::all(1)), {3, 3}, {5, 5}, patch); });
  EXPECT_EQ(channels.code, cv::Error::StsAssert);
  // CV_Assert records the condition as written, so renaming a variable in the sampler's assertion
  // changes this text.
  EXPECT_EQ(channels.err, "cn == 1 || cn == 3");
  EXPECT_EQ(channels.func, "cor::getRectSubPixel");
  // Only part of the path is compared, because the leading directories depend on the build.
  EXPECT_NE(channels.file.find("modules/vo/tracker/klt_tracker"), std::string::npos);

  // Float input with 8-bit output is the refused combination, and it is reported with a different
  // error code from the assertion.
  const cv::Exception format =
      Raised([&] { getRectSubPixel(cv::Mat(20, 20, CV_32FC1, cv::Scalar(1)), {3, 3}, {5, 5}, patch, CV_8U); });
  EXPECT_EQ(format.code, cv::Error::StsUnsupportedFormat);
  EXPECT_EQ(format.err, "Unsupported combination of input and output formats");
  EXPECT_EQ(format.func, "cor::getRectSubPixel");
}

// One refinement setup. The window is given as a half size, so {5, 5} covers 11 x 11 pixels, and a
// zero zone of {-1, -1} means none.
struct RefineCase {
  int type;
  cv::Size win;
  cv::Size zeroZone;
  cv::TermCriteria criteria;
};

std::vector<cv::Point2f> Candidates(const cv::Mat& img, unsigned seed) {
  // Detected corners moved off by up to 2 px, plus points by the border and
  // on the flat margin.
  cv::Mat grey = img;
  // Scaling by 255 undoes the 1/255 that Texture applied, so detection runs on an 8-bit image for
  // either type.
  if (img.depth() != CV_8U) img.convertTo(grey, CV_8U, 255.0);
  std::vector<cv::Point2f> pts;
  cv::goodFeaturesToTrack(grey, pts, 60, 0.01, 5);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> off(-2.f, 2.f);
  for (auto& p : pts) p += cv::Point2f(off(rng), off(rng));
  // These fixed points are chosen for a 120 x 90 image: (119.4, 89.9) lies past the last pixel
  // centre, and (110, 80) is the middle of the flat square the caller paints.
  pts.insert(pts.end(), {{0.5f, 0.5f}, {2.3f, 60.7f}, {118.6f, 3.1f}, {119.4f, 89.9f}, {5.f, 5.f}, {110.f, 80.f}});
  return pts;
}

TEST(CornerSubPixel, MatchesOpenCv) {
  const cv::TermCriteria both(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.001);
  // The cases vary one-sided stopping rules, oblong windows and the zero zone, including one as
  // large as the window itself.
  const RefineCase cases[] = {
      {CV_8UC1, {5, 5}, {-1, -1}, both},
      {CV_8UC1, {5, 5}, {2, 2}, both},
      {CV_8UC1, {5, 5}, {5, 5}, both},
      {CV_8UC1, {3, 4}, {1, 0}, cv::TermCriteria(cv::TermCriteria::COUNT, 40, 0)},
      {CV_8UC1, {7, 2}, {-1, -1}, cv::TermCriteria(cv::TermCriteria::EPS, 0, 1e-4)},
      {CV_32FC1, {5, 5}, {-1, -1}, both},
      {CV_32FC1, {4, 6}, {1, 1}, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 200, 0)},
  };
  for (const RefineCase& rc : cases) {
    SCOPED_TRACE(testing::Message() << "type " << rc.type << " win " << rc.win << " zero " << rc.zeroZone);
    cv::Mat img = Texture({120, 90}, rc.type, 11);
    // A flat margin where the gradients vanish.
    img(cv::Rect(100, 70, 20, 20)).setTo(cv::Scalar::all(rc.type == CV_8UC1 ? 90 : 0.35));
    // Both routines refine in place, so each needs its own copy of the same starting points.
    std::vector<cv::Point2f> ours = Candidates(img, 5), theirs = ours;
    KLTTracker::cornerSubPixel(img, ours, rc.win, rc.zeroZone, rc.criteria);
    cv::cornerSubPix(img, theirs, rc.win, rc.zeroZone, rc.criteria);
    // A length mismatch must stop the test here, since the loop indexes both lists.
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_NEAR(ours[i].x, theirs[i].x, 1e-5) << i;
      EXPECT_NEAR(ours[i].y, theirs[i].y, 1e-5) << i;
    }
  }
}

TEST(CornerSubPixel, FlatAreaAndEmptyListKeepTheirPoints) {
  const cv::TermCriteria crit(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.001);
  std::vector<cv::Point2f> none;
  // The 3 x 3 image is below the 15 x 15 minimum for this window, so the call succeeds only if an
  // empty list returns before the size check.
  KLTTracker::cornerSubPixel(cv::Mat(3, 3, CV_8U, cv::Scalar(0)), none, {5, 5}, {-1, -1}, crit);
  std::vector<cv::Point2f> flat = {{20.3f, 20.6f}};
  KLTTracker::cornerSubPixel(cv::Mat(40, 40, CV_8U, cv::Scalar(77)), flat, {5, 5}, {-1, -1}, crit);
  // With no gradient there is nothing to solve for, and the point has to come back bit for bit.
  EXPECT_EQ(flat[0], cv::Point2f(20.3f, 20.6f));
}

TEST(CornerSubPixel, AssertionTexts) {
  const cv::TermCriteria crit(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.001);
  struct Case {
    cv::Mat image;
    cv::Size win;
    cv::Mat corners;
    const char* text;
  };
  // One row with two channels is read as a list holding a single point.
  const cv::Mat one(1, 1, CV_32FC2, cv::Scalar(7, 7));
  // Each row breaks one condition and meets the others, so the reported text identifies the check.
  // A 2 x 3 single-channel matrix is no list of 2D points, and 14 pixels is one short of 5 * 2 + 5
  // = 15.
  const Case cases[] = {
      {cv::Mat(20, 20, CV_8U), {5, 5}, cv::Mat(2, 3, CV_32F), "count >= 0"},
      {cv::Mat(20, 20, CV_8U), {0, 5}, one, "win.width > 0 && win.height > 0"},
      {cv::Mat(14, 14, CV_8U), {5, 5}, one, "src.cols >= win.width * 2 + 5 && src.rows >= win.height * 2 + 5"},
      {cv::Mat(20, 20, CV_8UC3), {5, 5}, one, "src.channels() == 1"},
  };
  for (const Case& c : cases) {
    // The corners argument is writable, so the call gets a copy and the table stays constant.
    cv::Mat corners = c.corners.clone();
    const cv::Exception e = Raised([&] { KLTTracker::cornerSubPixel(c.image, corners, c.win, {-1, -1}, crit); });
    EXPECT_EQ(e.code, cv::Error::StsAssert);
    EXPECT_EQ(e.err, c.text);
    EXPECT_EQ(e.func, "cor::KLTTracker::cornerSubPixel");
  }
  cv::Mat ok = one.clone();
  // Exactly 15 x 15 is the smallest image accepted for this window, which pins the limit from the
  // other side.
  EXPECT_NO_THROW(KLTTracker::cornerSubPixel(cv::Mat(15, 15, CV_8U, cv::Scalar(0)), ok, {5, 5}, {-1, -1}, crit));
}

}  // namespace
}  // namespace cor
