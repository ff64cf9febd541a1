// The CUDA kernels' per-pixel rules, run on the host with the kernels'
// conversion (round to nearest, ties to even, saturated), against the CPU
// formulas on random pixels; the launchers' refusals and their reading of
// launch failures (which run here, without a device); and, where a device
// answers, the device images against the host results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imageProc/adjust_pixel_rules.h"
#include "imageProc/gpu_gaussian.h"
#include "imageProc/imageProc.h"
#include "llog_testing/log_capture.h"
#if COR_WITH_CUDA
#include "cumat/cumat.h"
#include "imageProc/imageProc_cuda.h"
#include "rir/gpu_availability.h"
#endif

namespace {

namespace rules = rir::cudaImageProc::rules;
using namespace rir::imageProc;

// The exclusive upper bound lets the values cover the whole range of the 8- or 16-bit type.
cv::Mat randomImage(int rows, int cols, int type, uint64_t seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0.0, CV_MAT_DEPTH(type) == CV_16U ? 65536.0 : 256.0);
  return m;
}

// The CUDA kernels' conversions.
uint8_t sat8(float v) { return cv::saturate_cast<uint8_t>(std::nearbyint(v)); }
// nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives
// 4. The cast then clamps, so -3 becomes 0 and 70000 becomes 65535.
uint16_t sat16(float v) { return cv::saturate_cast<uint16_t>(std::nearbyint(v)); }

// The norm runs over all channels, so 0 means that every channel value agrees.
double maxDiff(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

// Every pixel of src through f(pixel, out pixel).
template <class T, class F>
cv::Mat perPixel(const cv::Mat& src, F f) {
  // The output starts uninitialised, so f has to write each pixel, even one it leaves unchanged. T
  // must match the element type of src, and f receives the row before the column.
  cv::Mat out(src.size(), src.type());
  for (int y = 0; y < src.rows; ++y)
    for (int x = 0; x < src.cols; ++x) f(y, x, src.at<T>(y, x), out.at<T>(y, x));
  return out;
}

// Built once on first use and shared by the tests, hence the const reference. Row 0 is grey so
// that the saturation test can check that such pixels pass through unchanged.
const cv::Mat& pixels() {
  static const cv::Mat m = [] {
    cv::Mat r = randomImage(96, 128, CV_8UC3, 2024);
    for (int x = 0; x < 128; ++x) r.at<cv::Vec3b>(0, x) = cv::Vec3b(x * 2, x * 2, x * 2);  // grey pixels
    return r;
  }();
  return m;
}

TEST(CudaRules, BrightnessAndContrastFollowTheHostFormula) {
  for (int depth : {CV_8U, CV_16U}) {
    const cv::Mat src = randomImage(64, 64, CV_MAKETYPE(depth, 3), 5);
    for (const auto& [b, c] : {std::pair{50, 50}, std::pair{-100, 100}, std::pair{100, -100}, std::pair{-20, 0}}) {
      cv::Mat expected;
      ASSERT_EQ(brightnessConstrast(src, expected, b, c), 0);
      // Contrast 50 gives cc 0.2 and a factor of 1.25, and 100 gives 1 / 0.6, about 1.67. Negative
      // contrast uses the other branch: -100 gives 0.6.
      const float cc = c / 100.0f * 0.4f, percent = cc >= 0 ? 1.0f / (1.0f - cc) : 1.0f + cc;
      cv::Mat got;
      if (depth == CV_8U) {
        got = perPixel<cv::Vec3b>(src, [&](int, int, const cv::Vec3b& v, cv::Vec3b& o) {
          for (int k = 0; k < 3; ++k) o[k] = sat8(rules::brightnessContrastLevel(v[k], 127.5f, percent, float(b)));
        });
      } else {
        // The data run up to 65535 around a mid level of 511.5, so this also exercises saturation:
        // at contrast 100 and brightness -100, levels above about 39,600 are clamped.
        got = perPixel<cv::Vec3w>(src, [&](int, int, const cv::Vec3w& v, cv::Vec3w& o) {
          for (int k = 0; k < 3; ++k) o[k] = sat16(rules::brightnessContrastLevel(v[k], 511.5f, percent, float(b)));
        });
      }
      // Single against double precision: at most a level at a tie.
      EXPECT_LE(maxDiff(got, expected), 1.0) << "depth " << depth << " b " << b << " c " << c;
    }
  }
}

TEST(CudaRules, TintTemperatureToneAndSaturationGiveTheHostsBytes) {
  const cv::Mat& src = pixels();
  for (int a : {100, -100, 50, -50, 17}) {
    SCOPED_TRACE(a);
    cv::Mat expected;
    // -a / 2 is an integer division that truncates toward zero, so 17 gives -8. The next line
    // repeats the same expression, as both sides need the same temperature.
    ASSERT_EQ(colortTintAndTemperature(src, expected, a, -a / 2), 0);
    // The rule takes scaled amounts: a = 100 gives tint 5, which moves Q by 5 × 0.05226 = 0.2613,
    // and temperature -0.25.
    const float tint = a / 10.0f * 0.5f, temperature = (-a / 2) / 100.0f * 0.5f;
    cv::Mat got = perPixel<cv::Vec3b>(src, [&](int, int, const cv::Vec3b& v, cv::Vec3b& o) {
      const rules::CorIpBgr p = rules::tintTemperaturePixel(v[0], v[1], v[2], tint, temperature);
      o = cv::Vec3b(sat8(p.b), sat8(p.g), sat8(p.r));
    });
    EXPECT_EQ(maxDiff(got, expected), 0.0) << "tint and temperature";

    ASSERT_EQ(saturation(src, expected, a), 0);
    got = perPixel<cv::Vec3b>(src, [&](int, int, const cv::Vec3b& v, cv::Vec3b& o) {
      const rules::CorIpBgr p = rules::saturationPixel(v[0], v[1], v[2], a / 100.0f);
      o = cv::Vec3b(sat8(p.b), sat8(p.g), sat8(p.r));
    });
    EXPECT_EQ(maxDiff(got, expected), 0.0) << "saturation";
    // Grey pixels stay as they are.
    EXPECT_EQ(maxDiff(got.row(0), src.row(0)), 0.0);

    float curve[256];
    // The curve takes 0.64 times the first amount and -0.64 times the second. With a and -a both
    // come to 0.64 a, or 64 for a = 100.
    buildHighlightShadowCurve(curve, 0.0f, 0.0f, 0.64f * a, -0.64f * (-a));
    ASSERT_EQ(highlightAndShadow(src, expected, a, -a), 0);
    got = perPixel<cv::Vec3b>(src, [&](int, int, const cv::Vec3b& v, cv::Vec3b& o) {
      // The rule adds 0.5 and sat8 then rounds to nearest, so curve values of 10.2 and 10.9 both
      // give 11. The host's bytes must show the same.
      for (int k = 0; k < 3; ++k) o[k] = sat8(rules::toneLevel(curve[v[k]]));
    });
    EXPECT_EQ(maxDiff(got, expected), 0.0) << "highlight and shadow";
  }
}

TEST(CudaRules, ClarityCombinationStaysWithinALevelOfTheHost) {
  const cv::Mat& src = pixels();
  cv::Mat blur, hi, lo;
  // OpenCV makes the blur and the local range here, so that a difference can only come from the
  // combination. The rules' own blur and range have a separate test.
  cv::GaussianBlur(src, blur, cv::Size(7, 7), 4.0, 4.0, cv::BORDER_REFLECT_101);
  const cv::Mat element(5, 5, CV_8U, cv::Scalar(255));
  cv::dilate(src, hi, element);
  cv::erode(src, lo, element);
  for (int a : {50, 100, 200, -100}) {
    cv::Mat expected;
    ASSERT_EQ(clarity(src, expected, a), 0);
    // 50 gives 1.75, which pushes a pixel away from its blur; -100 gives -0.5, which moves it past
    // the blur to the other side.
    const float amount = a * 1.5f / 100.0f + 1.0f;
    const cv::Mat got = perPixel<cv::Vec3b>(src, [&](int y, int x, const cv::Vec3b& v, cv::Vec3b& o) {
      for (int k = 0; k < 3; ++k) {
        // With v 120, blur 100 and amount 1.75 the result is 210 - 75 = 135, lowered to the local
        // maximum if that is 130. Threshold 0 makes the local minimum itself the lower limit.
        o[k] = cv::saturate_cast<uint8_t>(rules::clarityLevel(v[k], blur.at<cv::Vec3b>(y, x)[k],
                                                              hi.at<cv::Vec3b>(y, x)[k], lo.at<cv::Vec3b>(y, x)[k],
                                                              amount, 0));
      }
    });
    // The combination truncates where the host rounds.
    EXPECT_LE(maxDiff(got, expected), 1.0) << a;
    // The tolerance above could hide a value just outside the local range, so both limits are
    // checked exactly, channel by channel.
    cv::Mat above, below;
    cv::compare(got, hi, above, cv::CMP_GT);
    cv::compare(got, lo, below, cv::CMP_LT);
    EXPECT_EQ(cv::countNonZero(above.reshape(1)) + cv::countNonZero(below.reshape(1)), 0) << a;
  }
}

TEST(CudaRules, UnsharpMaskAndGreyGiveTheHostsBytes) {
  const cv::Mat& src = pixels();
  cv::Mat grey;
  cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
  // perPixel keeps the source's type, so the grey goes into all three channels and one plane is
  // taken out afterwards. The rule's weights sum to 32768, or 2 to the 15th, so a grey pixel keeps
  // its level.
  const cv::Mat ours = perPixel<cv::Vec3b>(src, [&](int, int, const cv::Vec3b& v, cv::Vec3b& o) {
    o = cv::Vec3b::all(static_cast<uint8_t>(rules::greyLevel(v[0], v[1], v[2])));
  });
  std::vector<cv::Mat> planes;
  cv::split(ours, planes);
  EXPECT_EQ(maxDiff(planes[0], grey), 0.0);

  // volatile makes the logarithm a stored float that is read back, not folded into the next
  // expression. Sigma comes to about 8.1545, the value the blur test writes out.
  volatile float ln = std::log(1.0f / 255.0f);
  const float sigma = std::sqrt(-12.0f * ln);
  cv::Mat blur, greyBlur;
  cv::GaussianBlur(src, blur, cv::Size(5, 5), sigma, sigma, cv::BORDER_REFLECT_101);
  // This is the grey of the blurred colours, not a blur of the grey image. Each step rounds, so
  // the other order could select different pixels near the threshold.
  cv::cvtColor(blur, greyBlur, cv::COLOR_BGR2GRAY);
  for (int a : {100, -100, 50, 13}) {
    cv::Mat expected;
    ASSERT_EQ(unsharpMask(src, expected, a), 0);
    const float amount = a / 100.0f;
    const cv::Mat got = perPixel<cv::Vec3b>(src, [&](int y, int x, const cv::Vec3b& v, cv::Vec3b& o) {
      // Copying first lets the early return leave an unselected pixel equal to the source.
      o = v;
      const int g = grey.at<uint8_t>(y, x);
      // The comparison is strict: a grey difference of exactly 10 leaves the pixel alone, and 11
      // sharpens it.
      if (!rules::unsharpSelected(g, greyBlur.at<uint8_t>(y, x), 10)) return;
      for (int k = 0; k < 3; ++k) {
        // The sharp value is rounded and clamped to a byte before blending; blending the raw float
        // could give other bytes. With v 100, blur 80, amount 1 and grey 100, sharp is 120 and the
        // blend 112.2, stored as 112.
        const float sharp = sat8(rules::unsharpSharp(v[k], blur.at<cv::Vec3b>(y, x)[k], amount));
        o[k] = sat8(rules::unsharpLevel(sharp, v[k], g));
      }
    });
    EXPECT_EQ(maxDiff(got, expected), 0.0) << a;
  }
}

// The kernels' two blur passes and the local range, run on the host.
cv::Mat blurByRules(const cv::Mat& src, int k, double sigma) {
  cv::Mat kx, ky;
  cv::Size size(k, k);
  // The size is square and the sigmas are equal, so ky is the same kernel as kx and one set of
  // taps serves both passes.
  rir::imageProc::gpu::createGaussianKernels(kx, ky, src.type(), size, sigma, sigma, "test");
  const std::vector<float> taps = rir::imageProc::gpu::fixedPointTaps(kx);
  cv::Mat across(src.size(), CV_32FC3), out(src.size(), CV_8UC3);
  // The horizontal pass has to finish over the whole image first, because the vertical pass reads
  // rows below the current one as well as above it. Its sums stay in float, so rounding happens
  // just once, at the end.
  for (int y = 0; y < src.rows; ++y)
    for (int x = 0; x < src.cols; ++x) {
      const rules::CorIpBgr s = rules::blurAcross(src.ptr<uint8_t>(y), x, src.cols, taps.data(), 1, k);
      across.at<cv::Vec3f>(y, x) = cv::Vec3f(s.b, s.g, s.r);
    }
  // step counts bytes while the rule steps in floats: a row of 61 pixels has 183 floats.
  const int stride = static_cast<int>(across.step / sizeof(float));
  for (int y = 0; y < src.rows; ++y)
    for (int x = 0; x < src.cols; ++x) {
      // The pointer is set to pixel x of row 0, three floats per pixel, and the rule finds the
      // rows from there.
      const rules::CorIpBgr s =
          rules::blurDown(across.ptr<float>(0) + 3 * x, y, src.rows, stride, taps.data(), 1, k);
      out.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uint8_t>(rules::blurLevel(s.b)),
                                          cv::saturate_cast<uint8_t>(rules::blurLevel(s.g)),
                                          cv::saturate_cast<uint8_t>(rules::blurLevel(s.r)));
    }
  return out;
}

TEST(CudaRules, BlurAndLocalRangeGiveOpenCVsBytesAtEverySize) {
  // The small sizes are narrower than the windows, so an index may be reflected more than once: at
  // width 2, index -3 becomes 3, then -1, then 1.
  for (const cv::Size size : {cv::Size(61, 37), cv::Size(7, 7), cv::Size(5, 5), cv::Size(3, 3), cv::Size(1, 1),
                              cv::Size(2, 9)}) {
    const cv::Mat src = randomImage(size.height, size.width, CV_8UC3, 300 + size.area());
    // These pairs are the blurs of clarity and of the unsharp mask.
    for (const auto& [k, sigma] : {std::pair{7, 4.0}, std::pair{5, 8.154457}}) {
      cv::Mat expected;
      cv::GaussianBlur(src, expected, cv::Size(k, k), sigma, sigma, cv::BORDER_REFLECT_101);
      EXPECT_EQ(maxDiff(blurByRules(src, k, sigma), expected), 0.0) << size << " k " << k;
    }
    const cv::Mat element(5, 5, CV_8U, cv::Scalar(255));
    cv::Mat hi, lo, gotHi(src.size(), CV_8UC3), gotLo(src.size(), CV_8UC3);
    // OpenCV's default border leaves outside pixels out of the maximum. The rule reflects instead,
    // but at x = 0 it reads columns 2 and 1 again, which the window already holds, so the extremes
    // agree.
    cv::dilate(src, hi, element);
    cv::erode(src, lo, element);
    for (int y = 0; y < src.rows; ++y)
      for (int x = 0; x < src.cols; ++x) {
        const rules::CorIpRange r = rules::localRange(src.ptr<uint8_t>(0), static_cast<int>(src.step), x, y,
                                                      src.cols, src.rows, 5, 5);
        // The range holds whole numbers from 0 to 255, so these casts lose nothing.
        gotHi.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(r.hi.b), uint8_t(r.hi.g), uint8_t(r.hi.r));
        gotLo.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(r.lo.b), uint8_t(r.lo.g), uint8_t(r.lo.r));
      }
    EXPECT_EQ(maxDiff(gotHi, hi), 0.0) << size;
    EXPECT_EQ(maxDiff(gotLo, lo), 0.0) << size;
  }
}

TEST(CudaRules, ReflectedIndicesStayOnTheImage) {
  for (int n = 1; n <= 9; ++n)
    for (int j = -25; j < 25 + n; ++j) {
      // The range of j forces repeated reflections: with n = 4, -5 becomes 5 and then 2 × 4 - 2 -
      // 5 = 1. With n = 1 each index must give 0.
      const int r = rules::reflectIndex(j, n);
      EXPECT_EQ(r, cv::borderInterpolate(j, n, cv::BORDER_REFLECT_101)) << "j " << j << " n " << n;
      EXPECT_TRUE(r >= 0 && r < n);
    }
  EXPECT_EQ(rules::reflectIndex(-1, 10), 1);
  EXPECT_EQ(rules::reflectIndex(10, 10), 8);
}

#if COR_WITH_CUDA

// A host block standing in for device memory, wrapped as a device image:
// the launchers' checks run without a device, and a launch fails here.
struct Fake {
  // Filled with 7 so that a write of any other value shows up in untouched().
  Fake(int rows, int cols, int type)
      : bytes(static_cast<size_t>(rows) * cols * CV_ELEM_SIZE(type), 7),
        header(rows, cols, type, bytes.data()),
        mat(header) {}
  bool untouched() const {
    for (uint8_t b : bytes)
      if (b != 7) return false;
    return true;
  }
  // The order of these members matters: header points into bytes and mat wraps header, and members
  // are constructed in the order of declaration. Copying a Fake would leave the copy's header on
  // the first one's bytes.
  std::vector<uint8_t> bytes;
  // A GpuMat built on a given pointer does not own the memory, so only the vector frees it.
  cv::cuda::GpuMat header;
  rir::CUMat mat;
};

TEST(CudaLaunchers, OtherTypesAreRefusedWithoutWriting) {
  namespace cu = rir::cudaImageProc;
  for (int type : {CV_8UC1, CV_16UC3, CV_8UC4}) {
    SCOPED_TRACE(type);
    Fake src(9, 11, type), dst(9, 11, type);
    float table[256] = {};
    // The launchers are called directly with amounts already scaled, so these codes come from
    // their own type checks and not from the facade.
    EXPECT_EQ(cu::colortTintAndTemperature(src.mat, dst.mat, 1.0f, 0.2f), cu::kBadType);
    EXPECT_EQ(cu::highlightAndShadow(src.mat, dst.mat, table), cu::kBadType);
    EXPECT_EQ(cu::saturation(src.mat, dst.mat, 0.5f), cu::kBadType);
    EXPECT_EQ(cu::clarity(src.mat, dst.mat, 7, 1.75f, 4.0f, 0), cu::kBadType);
    EXPECT_EQ(cu::unsharpMask(src.mat, dst.mat, 5, 0.5f, 8.15f, 10), cu::kBadType);
    EXPECT_EQ(cu::gaussianBlur(src.mat, dst.mat, cv::Size(7, 7), 4.0, 4.0), cu::kBadType);
    // Brightness and contrast also take CV_16UC3, so for that type the call would go on to a
    // launch instead of returning this code.
    if (type != CV_16UC3) { EXPECT_EQ(cu::brightnessConstrast(src.mat, dst.mat, 10.0f, 1.2f), cu::kBadType); }
    // One check after all the calls is enough, because they share dst.
    EXPECT_TRUE(dst.untouched());
  }
}

TEST(CudaLaunchers, LaunchFailuresAreReadAndReturned) {
  // The failures expected below need a machine without a device; with one, a kernel would be
  // handed the host addresses inside Fake.
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers here: launches succeed";
  namespace cu = rir::cudaImageProc;
  Fake src(9, 11, CV_8UC3), dst(9, 11, CV_8UC3);
  // The capture has to exist before the first call, or the lines checked at the end would be
  // missed.
  llog_testing::LogCapture log;
  EXPECT_EQ(cu::saturation(src.mat, dst.mat, 0.5f), cu::kLaunchFailed);
  EXPECT_EQ(cu::colortTintAndTemperature(src.mat, dst.mat, 1.0f, 0.2f), cu::kLaunchFailed);
  EXPECT_EQ(cu::brightnessConstrast(src.mat, dst.mat, 10.0f, 1.2f), cu::kLaunchFailed);
  // Through the facade: the code and its error line.
  EXPECT_EQ(saturation(src.mat, dst.mat, 40), cu::kLaunchFailed);
  EXPECT_NE(log.text().find("CUDA kernel kernel_saturation failed"), std::string::npos);
  // Exactly one such line: the direct launcher call above returns the same code but must not write
  // the facade's message.
  EXPECT_EQ(llog_testing::occurrences(log.text(), "Saturation Error code : -4"), 1u);
}

TEST(CudaLaunchers, OpenCVsCudaHeadersTakeTheDevicePath) {
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers here: launches succeed";
  // small is 4 × 4 against a 9 × 11 source, so it cannot hold the result and a new allocation
  // would be needed.
  Fake src(9, 11, CV_8UC3), dst(9, 11, CV_8UC3), small(4, 4, CV_8UC3);
  llog_testing::LogCapture log;
  // Wrapped without a copy and launched: the launch fails here.
  EXPECT_EQ(saturation(src.header, dst.header, 40), rir::cudaImageProc::kLaunchFailed);
  // An output that does not hold the source's size cannot be allocated by
  // OpenCV here: the unsupported-container code, the output untouched.
  EXPECT_EQ(unsharpMask(src.header, small.header, 40), -5);
  // The same obstacle gives -1 here and -5 from the unsharp mask, so a caller cannot rely on one
  // common code for it.
  EXPECT_EQ(clarity(src.header, small.header, 40), -1);
  EXPECT_TRUE(small.untouched());
  EXPECT_EQ(llog_testing::occurrences(log.text(), "Clarity Error code : -1"), 1u);
}

TEST(CudaLaunchers, GaussianKernelSizesThatAreNotPositiveAndOddRaiseOpenCVsError) {
  cv::Mat kx, ky;
  // Only the width is at fault: 6 is positive, so it is not derived from sigma, and it then fails
  // the test for odd sizes.
  cv::Size size(6, 5);
  try {
    rir::cudaImageProc::createGaussianKernels(kx, ky, CV_8UC3, size, 1.0, 1.0);
    ADD_FAILURE() << "no error";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, -215);
    // The name has to be that of the CUDA function the caller used, not of the shared helper that
    // raises the error.
    EXPECT_EQ(e.func, "rir::cudaImageProc::createGaussianKernels");
  }
}

TEST(CudaAdjust, DeviceImagesMatchTheHost) {
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device answers: the kernels are built, not run";
  const cv::Mat& host = pixels();
  // Uploaded once and shared by all cases, which take it as a const source.
  const rir::CUMat device(host);
  struct Case {
    const char* name;
    // Lambdas without captures convert to these plain pointers, and the parameter types pick the
    // host or the device overload of the same function name.
    int (*onHost)(cv::InputArray, cv::OutputArray);
    int (*onDevice)(const rir::CUMat&, rir::CUMat&);
    // The largest difference allowed per channel: 1 for brightness and contrast, where precision
    // differs at ties, and for clarity, which truncates where the host rounds; 0 for the others.
    double tolerance;
  };
  const Case cases[] = {
      {"brightnessConstrast", [](cv::InputArray s, cv::OutputArray d) { return brightnessConstrast(s, d, 30, 50); },
       [](const rir::CUMat& s, rir::CUMat& d) { return brightnessConstrast(s, d, 30, 50); }, 1},
      {"clarity", [](cv::InputArray s, cv::OutputArray d) { return clarity(s, d, 50); },
       [](const rir::CUMat& s, rir::CUMat& d) { return clarity(s, d, 50); }, 1},
      {"colortTintAndTemperature", [](cv::InputArray s, cv::OutputArray d) { return colortTintAndTemperature(s, d, 40, -60); },
       [](const rir::CUMat& s, rir::CUMat& d) { return colortTintAndTemperature(s, d, 40, -60); }, 0},
      {"highlightAndShadow", [](cv::InputArray s, cv::OutputArray d) { return highlightAndShadow(s, d, 40, 60); },
       [](const rir::CUMat& s, rir::CUMat& d) { return highlightAndShadow(s, d, 40, 60); }, 0},
      {"saturation", [](cv::InputArray s, cv::OutputArray d) { return saturation(s, d, -50); },
       [](const rir::CUMat& s, rir::CUMat& d) { return saturation(s, d, -50); }, 0},
      {"unsharpMask", [](cv::InputArray s, cv::OutputArray d) { return unsharpMask(s, d, 80); },
       [](const rir::CUMat& s, rir::CUMat& d) { return unsharpMask(s, d, 80); }, 0},
  };
  for (const Case& c : cases) {
    cv::Mat expected;
    ASSERT_EQ(c.onHost(host, expected), 0) << c.name;
    // Starts empty for each case, so the call has to create the output itself and no earlier
    // result can pass for a new one.
    rir::CUMat out;
    ASSERT_EQ(c.onDevice(device, out), 0) << c.name;
    EXPECT_LE(maxDiff(out.download(), expected), c.tolerance) << c.name;
  }
}

#endif

}  // namespace
