/*
 * Checks camera colour conversion, the rebuilding of clipped highlights and a saturation boost on
 * small BGR images, against worked numbers, OpenCV results or properties such as an unchanged
 * channel sum. The colour tests pack a matrix into DNG parameters, derive the conversion matrix
 * from them, and hand either the parameters or a ready matrix to the converter, which works in
 * place. A result code of 0 means done and a negative one means refused; refusals are also checked
 * for untouched pixels and a logged message. cv::randu draws from OpenCV's default generator,
 * whose state carries over between tests, so checks on such images must hold for whatever values
 * come up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <opencv2/imgproc.hpp>

#include "isp/color.h"

namespace rir::isp {
namespace {

// Returns what fn writes to stdout. gtest allows one stdout capture at a time, so calls must not
// nest.
std::string capture(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// sRGB (D65) to XYZ as published, rows R, G, B.
const cv::Matx33d kSrgbToXyz(0.412453, 0.357580, 0.180423, 0.212671, 0.715160, 0.072169,
                             0.019334, 0.119193, 0.950227);

// Fills and flags slot 1 only. The entries narrow to float here, so comparisons with
// double-precision results need a tolerance.
DngImageParams colourData(const cv::Matx33d& xyzToCamera) {
  DngImageParams cd;
  cd.hasColorMatrix1 = true;
  for (int i = 0; i < 9; ++i) cd.colorMatrix1[i] = static_cast<float>(xyzToCamera.val[i]);
  return cd;
}

// The stray 5 in an unflagged matrix shows that the flag decides, not the contents. In the last
// case XYZ-to-camera is the inverse of sRGB-to-XYZ, so their product is already the identity.
TEST(IspCameraColour, MatrixWithoutDataOrForSrgbIsIdentity) {
  DngImageParams none;
  none.colorMatrix1[1] = 5.0f;
  EXPECT_EQ(color::CameraRGB2SRGBMatrix(none), cv::Matx33f::eye());
  // Only slot 1 counts: a second matrix alone is not read.
  none.hasColorMatrix2 = true;
  for (int i = 0; i < 9; ++i) none.colorMatrix2[i] = 2.0f * static_cast<float>(i == 0);
  EXPECT_EQ(color::CameraRGB2SRGBMatrix(none), cv::Matx33f::eye());
  const cv::Matx33f m = color::CameraRGB2SRGBMatrix(colourData(kSrgbToXyz.inv()));
  EXPECT_LT(cv::norm(cv::Mat(m) - cv::Mat(cv::Matx33f::eye()), cv::NORM_INF), 1e-5);
}

// A times kSrgbToXyz maps sRGB to camera values. Scaling its rows to sum to one sends white to
// white, and the inverse keeps that property. The expected matrix is in RGB order, so reading it
// at (2 - i, 2 - j) reverses rows and columns for BGR pixels.
TEST(IspCameraColour, MatrixIsTheNormalisedInverseInBgrOrder) {
  const cv::Matx33d A(0.9, 0.1, -0.05, -0.2, 1.1, 0.15, 0.02, -0.1, 0.7);
  cv::Matx33d M = A * kSrgbToXyz;
  for (int i = 0; i < 3; ++i) {
    const double s = M(i, 0) + M(i, 1) + M(i, 2);
    for (int j = 0; j < 3; ++j) M(i, j) /= s;
  }
  const cv::Matx33d inv = M.inv();
  const cv::Matx33f got = color::CameraRGB2SRGBMatrix(colourData(A));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got(i, j), inv(2 - i, 2 - j), 1e-4);
  }
  // Rows sum to one, so a white-balanced neutral stays neutral.
  cv::Mat grey(4, 4, CV_16UC3, cv::Scalar::all(20000));
  ASSERT_EQ(color::ConvertCameraRGB2SRGB(grey, 65535, colourData(A)).code, 0);
  cv::Mat diff;
  // cv::Scalar(20000) sets only the first channel, so the image is viewed as single-channel to
  // compare all three values with 20000.
  cv::absdiff(grey.reshape(1), cv::Scalar(20000), diff);
  double hi = 0;
  cv::minMaxLoc(diff, nullptr, &hi);
  EXPECT_LE(hi, 1);
}

TEST(IspCameraColour, ConvertMatchesOpenCvTransform) {
  cv::RNG rng(7);
  cv::Matx33f m;
  // Negative coefficients and ones above 1 let sums fall below 0 or pass the maximum, so both
  // clamps can come into play.
  for (float& v : m.val) v = rng.uniform(-0.4f, 1.4f);
  cv::Mat img(37, 53, CV_16UC3);
  cv::randu(img, 0, 65535);
  for (int maxValue : {65535, 60000}) {
    cv::Mat ours = img.clone(), ref;
    ASSERT_EQ(color::ConvertCameraRGB2SRGB(ours, maxValue, m).code, 0);
    cv::transform(img, ref, m);  // saturates to 0..65535
    // cv::transform saturates only at the 16-bit limit; the lower maximum of 60000 has to be
    // applied separately.
    cv::min(ref, cv::Scalar::all(maxValue), ref);
    EXPECT_LE(cv::norm(ours, ref, cv::NORM_INF), 1.0);
    double hi = 0;
    cv::minMaxLoc(ours.reshape(1), nullptr, &hi);
    EXPECT_LE(hi, maxValue);
  }
}

TEST(IspCameraColour, IdentityAndRefusals) {
  cv::Mat img(3, 3, CV_16UC3);
  cv::randu(img, 0, 65535);
  const cv::Mat copy = img.clone();
  // The identity leaves pixels alone altogether: even values above the maximum of 100 come back
  // unclamped.
  EXPECT_EQ(color::ConvertCameraRGB2SRGB(img, 100, cv::Matx33f::eye()).code, 0);
  EXPECT_EQ(cv::norm(img, copy, cv::NORM_INF), 0);
  cv::Mat wrong(3, 3, CV_16UC1, cv::Scalar(5)), empty;
  std::string log = capture([&] {
    // A zero matrix would blacken any pixel it reached, so the 5 checked below proves the refusal
    // came before any write.
    EXPECT_EQ(color::ConvertCameraRGB2SRGB(wrong, 100, cv::Matx33f::zeros()).code, -10);
    EXPECT_EQ(color::ConvertCameraRGB2SRGB(empty, 100, cv::Matx33f::zeros()).code, -10);
  });
  EXPECT_NE(log.find("input should be CV_16UC3"), std::string::npos);
  EXPECT_EQ(wrong.at<uint16_t>(1, 1), 5);
}

// In the first case the sum stays 110000 and the distances from the mean 36667 shrink by one
// factor, about 0.93: blue goes from -16667 to -15486 and red from 23333 to 21680. Equal channels
// have no such distance to shrink.
TEST(IspHighlightRecovery, BlendCases) {
  struct Case {
    cv::Vec3w in, out;
    int tolerance;
  };
  const Case cases[] = {
      {{20000, 30000, 60000}, {21181, 30472, 58347}, 1},
      {{60000, 60000, 60000}, {60000, 60000, 60000}, 0},
      {{100, 65535, 100}, {100, 65535, 100}, 0},
      {{1000, 2000, 3000}, {1000, 2000, 3000}, 0},
  };
  for (const Case& c : cases) {
    cv::Mat img(2, 2, CV_16UC3, cv::Scalar(c.in[0], c.in[1], c.in[2])), out;
    ASSERT_EQ(HighlightRecovery(img, out, 50000).code, 0);
    const cv::Vec3w got = out.at<cv::Vec3w>(1, 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.out[k], c.tolerance) << c.in;
  }
}

TEST(IspHighlightRecovery, UnclippedUnchangedAndClippedRebuilt) {
  const int white = 50000;
  cv::Mat img(64, 48, CV_16UC3);
  // The upper bound is exclusive, so no value reaches the clip level and the output must match
  // exactly.
  cv::randu(img, 0, white);
  cv::Mat out;
  ASSERT_EQ(HighlightRecovery(img, out, white).code, 0);
  EXPECT_EQ(cv::norm(img, out, cv::NORM_INF), 0);

  // A warm grey ramp whose red runs past the clip level; the sensor clips red.
  cv::Mat ramp(1, 200, CV_16UC3), clipped;
  // Red passes 50000 from x = 160 (38600 * 1.3 = 50180) and is held at 58000 from x = 186. Green
  // peaks at 47960, so red alone is ever clipped.
  for (int x = 0; x < 200; ++x) {
    const double g = 200 + x * 240.0;
    ramp.at<cv::Vec3w>(0, x) = cv::Vec3w(cv::saturate_cast<uint16_t>(g * 0.8),
                                         cv::saturate_cast<uint16_t>(g),
                                         cv::saturate_cast<uint16_t>(std::min(g * 1.3, 65535.0)));
  }
  cv::min(ramp, cv::Scalar(65535, 65535, white + 8000), clipped);  // red stuck above the level
  ASSERT_EQ(HighlightRecovery(clipped, clipped, white).code, 0);  // in place
  for (int x = 0; x < 200; ++x) {
    // The input pixel is computed again because the in-place call has overwritten it.
    const cv::Vec3w in = cv::Vec3w(cv::saturate_cast<uint16_t>((200 + x * 240.0) * 0.8),
                                   cv::saturate_cast<uint16_t>(200 + x * 240.0),
                                   std::min<int>(cv::saturate_cast<uint16_t>(
                                                     std::min((200 + x * 240.0) * 1.3, 65535.0)),
                                                 white + 8000));
    const cv::Vec3w o = clipped.at<cv::Vec3w>(0, x);
    const int sumIn = in[0] + in[1] + in[2], sumOut = o[0] + o[1] + o[2];
    EXPECT_NEAR(sumOut, sumIn, 2) << x;  // brightness kept
    if (in[2] <= white) {
      EXPECT_EQ(o, in) << x;
    } else {
      // The stuck red is rebuilt below its clipped value, toward the others.
      EXPECT_LT(o[2], in[2]) << x;
      // Red may fall but stays at least as large as green, so the warm tint does not flip.
      EXPECT_GE(o[2], o[1]) << x;
      EXPECT_LE(std::max({o[0], o[1], o[2]}), white + 8000) << x;
    }
  }
}

TEST(IspHighlightRecovery, RefusalsAndOddSize) {
  cv::Mat out(1, 1, CV_16UC3, cv::Scalar::all(4));
  std::string log = capture([&] {
    EXPECT_EQ(HighlightRecovery(cv::Mat(4, 4, CV_16UC1), out, 100).code, -10);
  });
  EXPECT_NE(log.find("invalid input"), std::string::npos);
  cv::UMat dev(4, 4, CV_16UC3);
  log = capture([&] { EXPECT_EQ(HighlightRecovery(dev, out, 100).code, -3); });
  EXPECT_NE(log.find("only support CPU"), std::string::npos);
  // Neither refusal has reallocated or resized the output.
  EXPECT_EQ(out.size(), cv::Size(1, 1));
  cv::Mat odd(3, 5, CV_16UC3, cv::Scalar(20000, 30000, 60000));
  log = capture([&] { EXPECT_EQ(HighlightRecovery(odd, out, 50000).code, 0); });
  EXPECT_NE(log.find("odd size"), std::string::npos);
  EXPECT_EQ(out.size(), cv::Size(5, 3));
  // The pixel in the last row and column shows that an odd size is only logged and its edge is
  // still processed.
  EXPECT_NEAR(out.at<cv::Vec3w>(2, 4)[2], 58347, 1);
}

// The largest channel stays put and the others move away from it: at 100, the gaps of 100 and 50
// below 200 grow to 159 and 79. Negative amounts act as 0, and 500 gives the same result as 100.
TEST(IspSaturation, AmountCases) {
  struct Case {
    int amount;
    cv::Vec3b in, out;
  };
  const Case cases[] = {
      {100, {100, 150, 200}, {41, 121, 200}},  {30, {100, 150, 200}, {83, 142, 200}},
      {-50, {100, 150, 200}, {100, 150, 200}}, {0, {100, 150, 200}, {100, 150, 200}},
      {100, {90, 90, 90}, {90, 90, 90}},       {100, {230, 240, 250}, {230, 240, 250}},
      {500, {100, 150, 200}, {41, 121, 200}},
  };
  for (const Case& c : cases) {
    cv::Mat img(3, 4, CV_8UC3, cv::Scalar(c.in[0], c.in[1], c.in[2]));
    ASSERT_EQ(Saturation(img, c.amount).code, 0);
    EXPECT_EQ(img.at<cv::Vec3b>(2, 3), c.out) << c.amount << " " << c.in;
  }
}

TEST(IspSaturation, RefusesWhatItCannotRead) {
  cv::Mat big(4, 8, CV_8UC3, cv::Scalar(100, 150, 200));
  // The view's rows are 12 bytes long but 24 apart in the parent image.
  cv::Mat view = big(cv::Rect(1, 1, 4, 2));  // rows not continuous
  cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(9));
  cv::UMat dev(4, 4, CV_8UC3, cv::Scalar(100, 150, 200));
  const std::string log = capture([&] {
    EXPECT_EQ(Saturation(view, 100).code, -10);
    EXPECT_EQ(Saturation(grey, 100).code, -10);
    EXPECT_EQ(Saturation(dev, 100).code, -10);
  });
  EXPECT_NE(log.find("input should be CV_8UC3"), std::string::npos);
  // This is the view's first pixel, seen through its parent.
  EXPECT_EQ(big.at<cv::Vec3b>(1, 1), cv::Vec3b(100, 150, 200));
  EXPECT_EQ(grey.at<uint8_t>(0, 0), 9);
}

}  // namespace
}  // namespace rir::isp
