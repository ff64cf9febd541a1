// The photo adjustments on cv::UMat images, run by PoCL through OpenCV's
// OpenCL layer, against their host-matrix results; the blur and the local
// range against OpenCV's; the refusals and the in-place night-photo call.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "imageProc/imageProc.h"
#include "imageProc/imageProc_opencl.h"
#include "llog_testing/log_capture.h"

namespace {

using namespace rir::imageProc;

// Without a device every kernel would fail and OpenCV would quietly run its
// own code on the CPU, so each test starts by asserting both.
class OpenclAdjust : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no comparison runs without
    // a device.
    ASSERT_TRUE(cv::ocl::useOpenCL()) << "OpenCL is not in use (OPENCV_OPENCL_DEVICE=:CPU:?)";
    ASSERT_NE(cv::ocl::Device::getDefault().ptr(), nullptr) << "no default OpenCL device";
    ASSERT_FALSE(cv::ocl::Device::getDefault().name().empty());
  }
};

cv::Mat randomImage(int rows, int cols, int type, uint64_t seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  // The upper bound of a uniform fill is exclusive, so 256 gives bytes 0 to 255 and 65536 the full
  // 16-bit range. A fixed seed repeats the same image on every run.
  rng.fill(m, cv::RNG::UNIFORM, 0.0, CV_MAT_DEPTH(type) == CV_16U ? 65536.0 : 256.0);
  return m;
}

// Random pixels with a smooth band, grey pixels and the extremes.
cv::Mat picture(cv::Size size, int type, uint64_t seed) {
  cv::Mat m = randomImage(size.height, size.width, type, seed);
  // 255 × 257 = 65535, so the 8-bit pattern spreads over the whole 16-bit range.
  const double scale = CV_MAT_DEPTH(type) == CV_16U ? 257.0 : 1.0;
  for (int y = 0; y < size.height / 3; ++y)
    for (int x = 0; x < size.width; ++x) {
      // The first channel climbs by 4 and wraps every 64 pixels. The third falls from 199 at x = 0
      // to 0 at x = 199, then jumps to 255 at x = 200, so the band holds hard edges as well as
      // slopes.
      const cv::Scalar v((x * 4) % 256 * scale, (100 + y) % 256 * scale, (200 + 255 - x % 256) % 256 * scale);
      m(cv::Rect(x, y, 1, 1)).setTo(v);
    }
  // Black and white go into the bottom row, outside the band. A 1 × 1 image has no room for both
  // and keeps its random pixel.
  if (size.area() >= 4) {
    m(cv::Rect(0, size.height - 1, 1, 1)).setTo(cv::Scalar::all(0));
    m(cv::Rect(1, size.height - 1, 1, 1)).setTo(cv::Scalar::all(255 * scale));
  }
  return m;
}

// Copies into a new image, so the device side shares no memory with the host matrix and a call
// cannot alter the expected data.
cv::UMat up(const cv::Mat& m) {
  cv::UMat u;
  m.copyTo(u);
  return u;
}

cv::Mat down(const cv::UMat& u) {
  cv::Mat m;
  u.copyTo(m);
  return m;
}

// The largest absolute difference of any single channel value. Both images must have the same size
// and type, or cv::norm raises an error.
double maxDiff(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

struct Adjustment {
  const char* name;
  // The array proxies accept cv::Mat and cv::UMat alike, so one entry runs both the host and the
  // OpenCL side of a function with the same amount.
  std::function<int(cv::InputArray, cv::OutputArray, int)> call;
  // The log line up to the code. Tests append the number they expect, such as -5.
  const char* errorText;
  double tolerance;  // levels between the OpenCL and the host result
};

// The kernels truncate where the host rounds: one level. The unsharp mask
// converts twice (the sharpened value, then the blend), so a truncated
// first value can take a second level in dark pixels.
const std::vector<Adjustment>& adjustments() {
  // Entries with two amounts derive the second by integer division. An amount of 17 gives
  // brightness 8 with contrast 17, and tint -8 with temperature 17.
  static const std::vector<Adjustment> list = {
      {"brightness", [](cv::InputArray s, cv::OutputArray d, int a) { return brightnessConstrast(s, d, a, 0); },
       "BrightnessConstrast Error code : ", 1},
      {"contrast", [](cv::InputArray s, cv::OutputArray d, int a) { return brightnessConstrast(s, d, a / 2, a); },
       "BrightnessConstrast Error code : ", 1},
      {"clarity", [](cv::InputArray s, cv::OutputArray d, int a) { return clarity(s, d, a); },
       "Clarity Error code : ", 1},
      {"tint", [](cv::InputArray s, cv::OutputArray d, int a) { return colortTintAndTemperature(s, d, a, 0); },
       "ColortTintAndTemperature Error code : ", 1},
      {"temperature",
       [](cv::InputArray s, cv::OutputArray d, int a) { return colortTintAndTemperature(s, d, -a / 2, a); },
       "ColortTintAndTemperature Error code : ", 1},
      {"highlight", [](cv::InputArray s, cv::OutputArray d, int a) { return highlightAndShadow(s, d, a, 0); },
       "HighlightAndShadow Error code : ", 1},
      {"shadow", [](cv::InputArray s, cv::OutputArray d, int a) { return highlightAndShadow(s, d, a / 2, a); },
       "HighlightAndShadow Error code : ", 1},
      {"saturation", [](cv::InputArray s, cv::OutputArray d, int a) { return saturation(s, d, a); },
       "Saturation Error code : ", 1},
      {"unsharpMask", [](cv::InputArray s, cv::OutputArray d, int a) { return unsharpMask(s, d, a); },
       "unsharpMask Error code : ", 2},
  };
  return list;
}

// 0 takes the facade's early return, and the odd 17 exercises the truncated halves.
const int kAmounts[] = {0, 50, -50, 100, -100, 17, 150};
// Given as width, then height. The sizes from 3 × 3 down are narrower than the 5 × 5 window of the
// local range, so there each window is cut by the image's edges.
const cv::Size kSizes[] = {{1920, 1080}, {33, 17}, {3, 3}, {5, 5}, {1, 1}, {2, 7}};

TEST_F(OpenclAdjust, EveryFunctionMatchesItsHostResult) {
  for (const cv::Size& size : kSizes) {
    // The seed depends on the area, so each size gets its own picture: 33 × 17 uses 1000 + 561.
    const cv::Mat host = picture(size, CV_8UC3, 1000 + size.area());
    const cv::UMat device = up(host);
    for (const Adjustment& f : adjustments()) {
      for (int a : kAmounts) {
        SCOPED_TRACE(testing::Message() << f.name << " amount " << a << " size " << size);
        cv::Mat expected;
        cv::UMat out;
        ASSERT_EQ(f.call(host, expected, a), 0);
        ASSERT_EQ(f.call(device, out, a), 0);
        const cv::Mat got = down(out);
        ASSERT_EQ(got.size(), host.size());
        ASSERT_EQ(got.type(), host.type());
        // At amount 0 both sides only copy, so not even one level of difference is accepted. The
        // line below also compares with the source, in case both results were wrong in the same
        // way.
        EXPECT_LE(maxDiff(got, expected), a == 0 ? 0.0 : f.tolerance);
        if (a == 0) { EXPECT_EQ(maxDiff(got, host), 0.0); }
      }
    }
  }
}

TEST_F(OpenclAdjust, BrightnessAndContrastOnSixteenBitImages) {
  for (const cv::Size& size : {cv::Size(1920, 1080), cv::Size(33, 17), cv::Size(3, 3), cv::Size(5, 5)}) {
    const cv::Mat host = picture(size, CV_16UC3, 77);
    for (int b : {0, 50, -50, 100, -100}) {
      for (int c : {0, 50, -50, 100, -100}) {
        SCOPED_TRACE(testing::Message() << "brightness " << b << " contrast " << c << " size " << size);
        cv::Mat expected;
        cv::UMat out;
        ASSERT_EQ(brightnessConstrast(host, expected, b, c), 0);
        ASSERT_EQ(brightnessConstrast(up(host), out, b, c), 0);
        // With both amounts 0 the result must be exact; otherwise one level is left for truncation
        // against rounding.
        EXPECT_LE(maxDiff(down(out), expected), b == 0 && c == 0 ? 0.0 : 1.0);
      }
    }
  }
  // Nothing is cut at 255: brightness 100, contrast 100 on 10-bit levels.
  cv::Mat levels(1, 1024, CV_16UC3);
  // Two opposite ramps over the 10-bit levels, and a constant 60000 far above them that is meant
  // to reach the 16-bit limit.
  for (int i = 0; i < 1024; ++i) levels.at<cv::Vec3w>(0, i) = cv::Vec3w(i, 1023 - i, 60000);
  cv::UMat out;
  ASSERT_EQ(brightnessConstrast(up(levels), out, 100, 100), 0);
  const cv::Mat got = down(out);
  // (1023 - 511.5) / 0.6 + 511.5 + 100 = 1464, truncated in single precision.
  EXPECT_NEAR(got.at<cv::Vec3w>(0, 1023)[0], 1464, 1);
  // (60000 - 511.5) / 0.6 + 511.5 + 100 is about 99759, so the value has to saturate at 65535
  // instead of wrapping.
  EXPECT_EQ(got.at<cv::Vec3w>(0, 0)[2], 65535);
}

TEST_F(OpenclAdjust, BlurAndLocalRangeGiveOpenCVsBytes) {
  // Images smaller than the 7-tap kernel need more than one reflection. With width 3, index -3
  // becomes 3, which is outside again and becomes 1.
  for (const cv::Size& size : {cv::Size(64, 48), cv::Size(33, 17), cv::Size(7, 7), cv::Size(3, 3),
                               cv::Size(2, 9), cv::Size(1, 1), cv::Size(5, 5)}) {
    const cv::Mat host = randomImage(size.height, size.width, CV_8UC3, 5 + size.area());
    for (const auto& [k, sigma] : {std::pair{7, 4.0}, std::pair{5, 8.154457}, std::pair{3, 0.8}}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " k " << k);
      cv::Mat expected;
      // The border mode has to be named: reflect-101 does not repeat the edge pixel, and the
      // launcher follows the same rule.
      cv::GaussianBlur(host, expected, cv::Size(k, k), sigma, sigma, cv::BORDER_REFLECT_101);
      cv::UMat blurred;
      ASSERT_EQ(rir::openclImageProc::gaussianBlur(up(host), blurred, cv::Size(k, k), sigma, sigma), 0);
      EXPECT_EQ(maxDiff(down(blurred), expected), 0.0);
    }
    const cv::Mat element(5, 5, CV_8U, cv::Scalar(255));
    cv::Mat hi, lo;
    // With the default morphology border value, pixels outside the image never win the maximum or
    // the minimum. This matches windows cut to the image's part.
    cv::dilate(host, hi, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    cv::erode(host, lo, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    cv::UMat maximum, minimum;
    ASSERT_EQ(rir::openclImageProc::dilateErode(up(host), maximum, minimum, 5, 5), 0);
    EXPECT_EQ(maxDiff(down(maximum), hi), 0.0) << size;
    EXPECT_EQ(maxDiff(down(minimum), lo), 0.0) << size;
  }
}

TEST_F(OpenclAdjust, ClarityStaysInsideTheLocalRange) {
  const cv::Mat host = picture({61, 43}, CV_8UC3, 3);
  const cv::Mat element(5, 5, CV_8U, cv::Scalar(255));
  cv::Mat hi, lo;
  cv::dilate(host, hi, element);
  cv::erode(host, lo, element);
  for (int a : {50, 200, -100}) {
    cv::UMat out;
    ASSERT_EQ(clarity(up(host), out, a), 0);
    const cv::Mat got = down(out);
    cv::Mat above, below;
    // compare works per channel and gives 255 where the condition holds. countNonZero accepts one
    // channel only, hence the reshape.
    cv::compare(got, hi, above, cv::CMP_GT);
    cv::compare(got, lo, below, cv::CMP_LT);
    EXPECT_EQ(cv::countNonZero(above.reshape(1)), 0) << a;
    EXPECT_EQ(cv::countNonZero(below.reshape(1)), 0) << a;
  }
}

TEST_F(OpenclAdjust, RegionsAndNonContinuousImagesAreCopiedForTheKernels) {
  const cv::Mat big = picture({80, 60}, CV_8UC3, 11);
  const cv::UMat device = up(big);
  // This region breaks both conditions for direct use: it does not start at its buffer's
  // beginning, and 41 of 80 columns leave gaps between the rows.
  const cv::Rect r(7, 5, 41, 29);
  for (const Adjustment& f : adjustments()) {
    SCOPED_TRACE(f.name);
    // The region as an image of its own (OpenCV's host filters would read
    // the parent's pixels beyond a region's edges).
    cv::Mat expected;
    ASSERT_EQ(f.call(big(r).clone(), expected, 60), 0);
    // A region as the source, into a fresh image.
    cv::UMat out;
    ASSERT_EQ(f.call(device(r), out, 60), 0);
    EXPECT_LE(maxDiff(down(out), expected), f.tolerance);
    // A region as the output: written back, the rest of its image untouched.
    cv::UMat canvas = up(big), region = canvas(r);
    ASSERT_EQ(f.call(device(r), region, 60), 0);
    const cv::Mat all = down(canvas);
    EXPECT_LE(maxDiff(all(r), expected), f.tolerance);
    // Blanking the region in clones of both images leaves only the surroundings to compare, so a
    // stray write outside the region would show.
    cv::Mat outside = all.clone(), original = big.clone();
    outside(r).setTo(0);
    original(r).setTo(0);
    EXPECT_EQ(maxDiff(outside, original), 0.0);
  }
}

TEST_F(OpenclAdjust, TheNightPhotosInPlaceClarityMatchesTheHost) {
  cv::Mat host = picture({1920, 1080}, CV_8UC3, 99);
  cv::UMat device = up(host);
  // The host side also works in place, so both results come from the same kind of call. Clarity
  // reads neighbouring pixels, and overwriting them too early would show as a difference.
  clarity(host, host, 50);
  ASSERT_EQ(clarity(device, device, 50), 0);
  EXPECT_LE(maxDiff(down(device), host), 1.0);
}

TEST_F(OpenclAdjust, SixteenBitClarityIsRefusedAndKeepsTheCopy) {
  const cv::Mat host = picture({33, 17}, CV_16UC3, 21);
  // Starts with another size, type and content, so the final comparison shows that the facade
  // replaced the image before the launcher refused.
  cv::UMat out(2, 2, CV_8UC1, cv::Scalar(3));
  llog_testing::LogCapture log;
  EXPECT_EQ(clarity(up(host), out, 50), -5);
  EXPECT_EQ(llog_testing::occurrences(log.text(), "Clarity Error code : -5"), 1u);
  EXPECT_EQ(maxDiff(down(out), host), 0.0);
  cv::UMat direct;
  // Called without the facade, the blur itself gives -5, the code that clarity passes on for this
  // type.
  EXPECT_EQ(rir::openclImageProc::gaussianBlur(up(host), direct, cv::Size(7, 7), 4, 4), -5);
}

TEST_F(OpenclAdjust, ThreeChannelKernelsRefuseOtherTypes) {
  // One case each for a wrong channel count, a wrong depth and an extra alpha-like fourth channel.
  const cv::Mat others[] = {randomImage(9, 11, CV_8UC1, 41), randomImage(9, 11, CV_16UC3, 42),
                            randomImage(9, 11, CV_8UC4, 43)};
  for (const Adjustment& f : adjustments()) {
    const std::string name = f.name;
    if (name == "brightness" || name == "contrast") continue;
    for (const cv::Mat& img : others) {
      SCOPED_TRACE(testing::Message() << name << " type " << img.type());
      cv::UMat out;
      llog_testing::LogCapture log;
      EXPECT_EQ(f.call(up(img), out, 40), -5);
      EXPECT_EQ(llog_testing::occurrences(log.text(), f.errorText + std::string("-5")), 1u);
      // A refusal still leaves the facade's copy, in the source's own type.
      EXPECT_EQ(maxDiff(down(out), img), 0.0);
    }
  }
  // Brightness and contrast keep other types as the unchanged copy, as on
  // the host.
  const cv::Mat grey = randomImage(9, 11, CV_8UC1, 44);
  cv::UMat out;
  EXPECT_EQ(brightnessConstrast(up(grey), out, 30, 30), 0);
  EXPECT_EQ(maxDiff(down(out), grey), 0.0);
}

TEST_F(OpenclAdjust, ZeroAmountsAndEmptyImages) {
  const cv::Mat host = picture({33, 17}, CV_8UC3, 5);
  for (const Adjustment& f : adjustments()) {
    cv::UMat same = up(host);
    // Source and destination are the same image here, so the zero-amount path must cope with
    // copying an image onto itself.
    ASSERT_EQ(f.call(same, same, 0), 0) << f.name;
    EXPECT_EQ(maxDiff(down(same), host), 0.0) << f.name;
    // out holds a picture beforehand. It must end up empty, so an old result cannot pass for the
    // result of an empty source.
    cv::UMat empty, out = up(host);
    EXPECT_EQ(f.call(empty, out, 50), 0) << f.name;
    EXPECT_TRUE(out.empty()) << f.name;
  }
}

// Needs no fixture, because the Gaussian kernels are computed as host matrices without a device.
TEST(OpenclGaussianKernels, SizesThatAreNotPositiveAndOddRaiseOpenCVsError) {
  cv::Mat kx, ky;
  // An even width, a negative height, and a width of 0 that cannot be derived because sigma is 0
  // as well. The same condition text is expected for each, even where only the height is wrong.
  for (cv::Size k : {cv::Size(4, 5), cv::Size(5, -2), cv::Size(0, 5)}) {
    // The function may change the size it is given, so it gets a copy and the loop value stays
    // intact for the message.
    cv::Size size = k;
    try {
      rir::openclImageProc::createGaussianKernels(kx, ky, CV_8UC3, size, 0.0, 0.0);
      ADD_FAILURE() << "no error for " << k;
    } catch (const cv::Exception& e) {
      // -215 is OpenCV's code for a failed assertion.
      EXPECT_EQ(e.code, -215);
      EXPECT_EQ(e.func, "rir::openclImageProc::createGaussianKernels");
      EXPECT_NE(e.err.find("ksize.width > 0 && ksize.width % 2 == 1"), std::string::npos);
    }
  }
  // A size of 0 is derived from sigma (× 3 for 8-bit, × 4 otherwise).
  cv::Size size(0, 0);
  // 2.0 × 3 × 2 + 1 = 13. The second sigma of 0 takes the first one's value, so both directions
  // are equal and ky shares kx's data.
  rir::openclImageProc::createGaussianKernels(kx, ky, CV_8UC3, size, 2.0, 0.0);
  EXPECT_EQ(size, cv::Size(13, 13));
  EXPECT_EQ(kx.data, ky.data);
  size = cv::Size(0, 0);
  // With the factor 4, sigma 2.0 gives 2 × 4 × 2 + 1 = 17 and sigma 1.0 gives 1 × 4 × 2 + 1 = 9.
  // The taps form a column, so the rows of ky count them.
  rir::openclImageProc::createGaussianKernels(kx, ky, CV_16UC3, size, 2.0, 1.0);
  EXPECT_EQ(size, cv::Size(17, 9));
  EXPECT_EQ(kx.type(), CV_32F);
  EXPECT_EQ(ky.rows, 9);
}

}  // namespace
