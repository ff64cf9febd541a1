// Host runs of the per-pixel rules that the GPU kernels execute, compared with
// OpenCV's equivalents on a table of generated images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "cumat/pixel_rules.h"

namespace px = rir::pixel;

namespace {

struct ImageCase {
  int type;
  cv::Size size;
};

// Three depths, each with one and three channels. Sizes are width, height, and some are smaller
// than the largest filter: {40, 3} has 3 rows where a 15 x 15 mask reaches 7 up and down, so both
// edges are clamped at once.
const ImageCase kImages[] = {
    {CV_8UC1, {17, 9}},  {CV_16UC1, {31, 7}}, {CV_32FC1, {8, 13}},
    {CV_8UC3, {23, 11}}, {CV_16UC3, {5, 19}}, {CV_32FC3, {40, 3}},
};

std::string Name(int type) { return cv::typeToString(type); }

// The same seed gives the same image, so failures repeat. The upper bound of an integer fill is
// exclusive, so 256 and 65536 let 255 and 65535 occur. Other depths get the float range.
cv::Mat Random(int type, cv::Size size, uint64_t seed) {
  cv::Mat m(size, type);
  cv::RNG rng(seed);
  const int depth = CV_MAT_DEPTH(type);
  if (depth == CV_8U) rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  else if (depth == CV_16U) rng.fill(m, cv::RNG::UNIFORM, 0, 65536);
  else rng.fill(m, cv::RNG::UNIFORM, -1000.0, 1000.0);
  return m;
}

// Runs f(x, y, c) -> T over every element of an image of the given type.
template <typename T, typename F>
cv::Mat Map(int type, cv::Size size, F f) {
  // T has to be the element type of `type`; nothing here checks it, and a wrong one misreads the
  // rows. Channels are interleaved: in a three-channel row, x = 2 and c = 1 is element 2 * 3 + 1 =
  // 7.
  cv::Mat out(size, type);
  const int ch = out.channels();
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      for (int c = 0; c < ch; ++c) out.ptr<T>(y)[x * ch + c] = f(x, y, c);
  return out;
}

// Largest absolute difference of two images of the same type and size.
double MaxDiff(const cv::Mat& a, const cv::Mat& b) {
  EXPECT_EQ(a.type(), b.type());
  EXPECT_EQ(a.size(), b.size());
  return cv::norm(a, b, cv::NORM_INF);
}

template <typename T>
cv::Mat ArithHost(int op, const cv::Mat& a, const cv::Mat& b) {
  // op 0 adds, 1 subtracts and any other value multiplies. The last argument is the scale
  // exponent, and 0 leaves the result unscaled.
  return Map<T>(a.type(), a.size(), [&](int x, int y, int c) {
    const T va = a.ptr<T>(y)[x * a.channels() + c];
    const T vb = b.ptr<T>(y)[x * b.channels() + c];
    if (op == 0) return px::AddOp{}(va, vb, 0);
    if (op == 1) return px::SubOp{}(va, vb, 0);
    return px::MulOp{}(va, vb, 0);
  });
}

cv::Mat ArithHostAny(int op, const cv::Mat& a, const cv::Mat& b) {
  switch (a.depth()) {
    case CV_8U:
      return ArithHost<uint8_t>(op, a, b);
    case CV_16U:
      return ArithHost<uint16_t>(op, a, b);
    // Depths other than 8U and 16U are read as float, so a new integer depth in the table needs
    // its own case.
    default:
      return ArithHost<float>(op, a, b);
  }
}

TEST(PixelRules, ArithmeticMatchesOpenCV) {
  for (const ImageCase& ic : kImages) {
    const cv::Mat a = Random(ic.type, ic.size, 1);
    const cv::Mat b = Random(ic.type, ic.size, 2);
    cv::Mat sum, diff, prod;
    cv::add(a, b, sum);
    cv::subtract(a, b, diff);
    // OpenCV multiplies 16U through float and int and wraps above 2^31: keep
    // the second 16U factor below 256 (products still saturate).
    const cv::Mat bm = CV_MAT_DEPTH(ic.type) == CV_16U ? cv::Mat(b / 256) : b;
    cv::multiply(a, bm, prod);
    EXPECT_EQ(MaxDiff(ArithHostAny(0, a, b), sum), 0.0) << Name(ic.type);
    EXPECT_EQ(MaxDiff(ArithHostAny(1, a, b), diff), 0.0) << Name(ic.type);
    EXPECT_EQ(MaxDiff(ArithHostAny(2, a, bm), prod), 0.0) << Name(ic.type);
  }
}

TEST(PixelRules, ArithmeticSaturatesAndScales) {
  EXPECT_EQ(px::SubOp{}(uint8_t(10), uint8_t(20), 0), 0);
  EXPECT_EQ(px::SubOp{}(uint8_t(20), uint8_t(10), 0), 10);
  EXPECT_EQ(px::MulOp{}(uint8_t(16), uint8_t(16), 0), 255);
  EXPECT_EQ(px::AddOp{}(uint8_t(200), uint8_t(100), 0), 255);
  // 65535 * 65535 = 4294836225 does not fit a signed 32-bit int, to which uint16_t promotes, so
  // the product must not be formed in plain int before it is clamped.
  EXPECT_EQ(px::MulOp{}(uint16_t(65535), uint16_t(65535), 0), 65535);
  // Scale factor 2^-sf rounds to nearest, ties to even.
  EXPECT_EQ(px::AddOp{}(uint8_t(5), uint8_t(0), 1), 2);  // 2.5 -> 2
  EXPECT_EQ(px::AddOp{}(uint8_t(7), uint8_t(0), 1), 4);  // 3.5 -> 4
  // The scale applies to the sum, not to each operand: (6 + 1) / 2 = 3.5 gives 4, whereas 3 plus a
  // rounded 0.5 would give 3.
  EXPECT_EQ(px::AddOp{}(uint8_t(6), uint8_t(1), 1), 4);  // 3.5 -> 4
}

template <typename Ts, typename Td>
cv::Mat ConvertHost(const cv::Mat& src, int dstDepth) {
  return Map<Td>(CV_MAKETYPE(dstDepth, src.channels()), src.size(), [&](int x, int y, int c) {
    return px::Convert<Ts, Td>(src.ptr<Ts>(y)[x * src.channels() + c]);
  });
}

TEST(PixelRules, ConvertMatchesOpenCV) {
  struct Case {
    int srcType, dstDepth;
  };
  const Case cases[] = {{CV_8UC1, CV_16U},  {CV_8UC3, CV_16S},  {CV_8UC1, CV_32F},
                        {CV_16UC3, CV_8U},  {CV_16UC1, CV_32F}, {CV_32FC1, CV_8U},
                        {CV_32FC3, CV_16U}, {CV_8UC4, CV_32F},  {CV_32FC4, CV_8U}};
  for (const Case& c : cases) {
    cv::Mat src = Random(c.srcType, {29, 7}, 3);
    if (src.depth() == CV_32F) {
      // Whole numbers plus 0.3 or 0.7, under and over the range: off the halves,
      // which OpenCV rounds to even.
      cv::RNG rng(9);
      // Replaces the random fill of the float sources. Values run from -100 to just under 70000,
      // so the 8U and 16U conversions have to clamp at both ends. One pointer can walk the whole
      // image because a newly created cv::Mat is continuous.
      float* p = src.ptr<float>();
      for (size_t i = 0; i < src.total() * src.channels(); ++i)
        p[i] = float(rng.uniform(-100, 70000)) + (i % 2 ? 0.3f : 0.7f);
    }
    cv::Mat expected;
    src.convertTo(expected, c.dstDepth);
    cv::Mat got;
    // Picks the template pair that belongs to the table row. Branches that test only the source
    // depth assume the one remaining target, so a new pair needs its own branch before them.
    if (src.depth() == CV_8U && c.dstDepth == CV_16U) got = ConvertHost<uint8_t, uint16_t>(src, c.dstDepth);
    else if (src.depth() == CV_8U && c.dstDepth == CV_16S) got = ConvertHost<uint8_t, int16_t>(src, c.dstDepth);
    else if (src.depth() == CV_8U) got = ConvertHost<uint8_t, float>(src, c.dstDepth);
    else if (src.depth() == CV_16U && c.dstDepth == CV_8U) got = ConvertHost<uint16_t, uint8_t>(src, c.dstDepth);
    else if (src.depth() == CV_16U) got = ConvertHost<uint16_t, float>(src, c.dstDepth);
    else if (c.dstDepth == CV_8U) got = ConvertHost<float, uint8_t>(src, c.dstDepth);
    else got = ConvertHost<float, uint16_t>(src, c.dstDepth);
    EXPECT_EQ(MaxDiff(got, expected), 0.0) << Name(c.srcType) << " -> " << c.dstDepth;
  }
}

TEST(PixelRules, FloatToIntegerRoundsHalvesAwayFromZero) {
  EXPECT_EQ((px::Convert<float, uint8_t>(2.5f)), 3);
  EXPECT_EQ((px::Convert<float, uint8_t>(0.5f)), 1);
  EXPECT_EQ((px::Convert<float, uint8_t>(3.5f)), 4);
  EXPECT_EQ((px::Convert<float, uint8_t>(300.0f)), 255);
  EXPECT_EQ((px::Convert<float, uint8_t>(-7.0f)), 0);
  // Adding 0.5 in float and truncating would fail here: 0.49999997f + 0.5f rounds to 1.0f and
  // would give 1.
  EXPECT_EQ((px::Convert<float, uint8_t>(0.49999997f)), 0);
  EXPECT_EQ((px::Convert<float, uint16_t>(65535.5f)), 65535);
  // NaN has a defined result of 0, whereas a plain cast of NaN to an integer is undefined
  // behaviour in C++.
  EXPECT_EQ((px::Convert<float, uint16_t>(NAN)), 0);
  EXPECT_EQ((px::Convert<uint8_t, float>(255)), 255.0f);
  EXPECT_EQ((px::Convert<uint16_t, uint8_t>(1000)), 255);
}

template <typename T>
void CheckColour(int type) {
  const cv::Mat src = Random(type, {21, 6}, 4);
  // Channel exchange against cvtColor.
  cv::Mat swapped_cv;
  cv::cvtColor(src, swapped_cv, cv::COLOR_BGR2RGB);
  const int order[3] = {2, 1, 0};
  const cv::Mat swapped = Map<T>(type, src.size(), [&](int x, int y, int c) {
    return src.ptr<T>(y)[x * 3 + order[c]];
  });
  EXPECT_EQ(MaxDiff(swapped, swapped_cv), 0.0) << Name(type);
  // Grey of both channel orders against the same weights through cv::transform.
  for (bool bgr : {false, true}) {
    // Channel 0 is blue in BGR and red in RGB, so the outer weights change places and green keeps
    // the middle.
    const float w0 = bgr ? px::kLumaB : px::kLumaR;
    const float w2 = bgr ? px::kLumaR : px::kLumaB;
    cv::Mat srcf, grey_cv;
    src.convertTo(srcf, CV_32F);
    cv::transform(srcf, grey_cv, cv::Matx13f(w0, px::kLumaG, w2));
    const cv::Mat grey = Map<T>(CV_MAKETYPE(CV_MAT_DEPTH(type), 1), src.size(), [&](int x, int y, int) {
      const T* p = src.ptr<T>(y) + x * 3;
      return px::Gray<T>(p[0], p[1], p[2], w0, px::kLumaG, w2);
    });
    cv::Mat greyf;
    grey.convertTo(greyf, CV_32F);
    // Integer grey is rounded to a whole number and so may sit 0.5 from the float reference; the
    // extra 1e-3 covers float rounding, which is all that float grey needs.
    const double tol = CV_MAT_DEPTH(type) == CV_32F ? 1e-3 : 0.5 + 1e-3;
    EXPECT_LE(MaxDiff(greyf, grey_cv), tol) << Name(type) << " bgr " << bgr;
  }
}

TEST(PixelRules, ColourMatchesOpenCV) {
  CheckColour<uint8_t>(CV_8UC3);
  CheckColour<uint16_t>(CV_16UC3);
  CheckColour<float>(CV_32FC3);
  EXPECT_EQ(px::Gray<uint8_t>(255, 255, 255, px::kLumaR, px::kLumaG, px::kLumaB), 255);
  EXPECT_EQ(px::Gray<uint8_t>(0, 0, 0, px::kLumaR, px::kLumaG, px::kLumaB), 0);
}

template <typename T>
cv::Mat ResizeHost(const cv::Mat& src, cv::Size dsize, int mode) {
  const int ch = src.channels();
  const float sx = float(src.cols) / float(dsize.width);
  const float sy = float(src.rows) / float(dsize.height);
  const T* s = src.ptr<T>();
  const size_t step = src.step[0];
  return Map<T>(src.type(), dsize, [&](int x, int y, int c) -> T {
    switch (mode) {
      case px::kInterNN: {
        // The ratio is formed as cv::resize does it, as the inverse of width / cols. Dividing cols
        // by width directly can differ in the last bit, which can move an index to the next pixel,
        // and the nearest test allows no difference at all.
        const int ix = px::NearestIndex(x, 1.0 / (double(dsize.width) / src.cols), src.cols);
        const int iy = px::NearestIndex(y, 1.0 / (double(dsize.height) / src.rows), src.rows);
        return px::At(s, step, ix, iy, ch, c);
      }
      case px::kInterSuper:
        return px::FromFloat<T>(px::ResizeArea(s, step, src.cols, src.rows, ch, c, x, y,
                                               double(src.cols) / dsize.width,
                                               double(src.rows) / dsize.height));
      case px::kInterLanczos:
        return px::FromFloat<T>(px::ResizeLanczos(s, step, src.cols, src.rows, ch, c, x, y, sx, sy));
      default:
        return px::FromFloat<T>(px::ResizeLinear(s, step, src.cols, src.rows, ch, c, x, y, sx, sy));
    }
  });
}

cv::Mat ResizeHostAny(const cv::Mat& src, cv::Size dsize, int mode) {
  switch (src.depth()) {
    case CV_8U:
      return ResizeHost<uint8_t>(src, dsize, mode);
    case CV_16U:
      return ResizeHost<uint16_t>(src, dsize, mode);
    default:
      return ResizeHost<float>(src, dsize, mode);
  }
}

// Tolerance: integer results may differ by one step from OpenCV's fixed-point
// interpolation; float results by rounding of the weights.
double Tolerance(int depth, double floatTol) { return depth == CV_32F ? floatTol : 1.0; }

TEST(PixelRules, ResizeMatchesOpenCV) {
  const cv::Size sizes[] = {{7, 5}, {40, 30}, {13, 17}};
  for (const ImageCase& ic : kImages) {
    const cv::Mat src = Random(ic.type, ic.size, 5);
    // type % 8 keeps the depth bits: CV_32FC3 is 21 and 21 % 8 = 5, which is CV_32F. Float images
    // span -1000 to 1000, so their limit becomes 1e-3 * 1000 = 1.0; for integer images Tolerance
    // ignores the factor and returns 1.0 as well.
    const double range = ic.type % 8 == CV_32F ? 1000.0 : 1.0;
    for (const cv::Size& d : sizes) {
      cv::Mat lin, nn;
      cv::resize(src, lin, d, 0, 0, cv::INTER_LINEAR);
      cv::resize(src, nn, d, 0, 0, cv::INTER_NEAREST);
      EXPECT_LE(MaxDiff(ResizeHostAny(src, d, px::kInterLinear), lin),
                Tolerance(src.depth(), 1e-3 * range))
          << Name(ic.type) << " " << d;
      EXPECT_EQ(MaxDiff(ResizeHostAny(src, d, px::kInterNN), nn), 0.0) << Name(ic.type) << " " << d;
    }
    // Super-sampling is an area average when shrinking.
    const cv::Size smaller(std::max(1, ic.size.width / 2), std::max(1, ic.size.height / 3));
    cv::Mat area;
    cv::resize(src, area, smaller, 0, 0, cv::INTER_AREA);
    EXPECT_LE(MaxDiff(ResizeHostAny(src, smaller, px::kInterSuper), area),
              Tolerance(src.depth(), 1e-3 * range))
        << Name(ic.type);
    // Lanczos at scale 1 reproduces the source; a flat image stays flat.
    EXPECT_LE(MaxDiff(ResizeHostAny(src, src.size(), px::kInterLanczos), src),
              src.depth() == CV_32F ? 1e-3 : 0.0)
        << Name(ic.type);
  }
  // 20 x 4 enlarges across and shrinks down. The result stays at exactly 77 only if the weights
  // used at a pixel, edges included, add up to 1 within rounding.
  const cv::Mat flat(9, 9, CV_8UC1, cv::Scalar(77));
  EXPECT_EQ(MaxDiff(ResizeHost<uint8_t>(flat, {20, 4}, px::kInterLanczos),
                    cv::Mat(4, 20, CV_8UC1, cv::Scalar(77))),
            0.0);
}

TEST(PixelRules, FixedGaussMasksMatchGaussianKernels) {
  float mask[px::kMaxFixedMask * px::kMaxFixedMask];
  ASSERT_TRUE(px::FixedGaussMask(3, mask));
  // A sigma of 0 lets OpenCV choose; for size 3 it uses 0.25, 0.5, 0.25, so the mask centre is
  // 0.25 and a corner 0.0625.
  const cv::Mat k3 = cv::getGaussianKernel(3, 0, CV_32F);
  const cv::Mat m3 = k3 * k3.t();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(mask[i], m3.at<float>(i / 3, i % 3), 1e-7) << i;

  ASSERT_TRUE(px::FixedGaussMask(5, mask));
  float sum = 0.f;
  for (int i = 0; i < 25; ++i) sum += mask[i];
  EXPECT_NEAR(sum, 1.0f, 1e-6);
  // Masks are packed with n values per row, so element 12 of the 5 x 5 mask is row 2, column 2,
  // the centre.
  EXPECT_FLOAT_EQ(mask[12], 127.f / 571.f);
  EXPECT_FLOAT_EQ(mask[0], mask[24]);
  // The integer mask is close to a sampled Gaussian of sigma 0.88.
  const cv::Mat k5 = cv::getGaussianKernel(5, 0.88, CV_32F);
  const cv::Mat m5 = k5 * k5.t();
  for (int i = 0; i < 25; ++i) EXPECT_NEAR(mask[i], m5.at<float>(i / 5, i % 5), 0.02) << i;

  for (int n = 7; n <= 15; n += 2) {
    ASSERT_TRUE(px::FixedGaussMask(n, mask)) << n;
    // n / 2 is an integer division and gives the radius: size 7 has sigma 0.4 + 3 * 0.6 = 2.2 and
    // size 15 has 4.6.
    const cv::Mat k = cv::getGaussianKernel(n, 0.4 + (n / 2) * 0.6, CV_32F);
    const cv::Mat m = k * k.t();
    for (int i = 0; i < n * n; ++i) EXPECT_NEAR(mask[i], m.at<float>(i / n, i % n), 1e-6) << n;
  }
  // Sizes without a mask are answered with false, so a caller has to check the result before it
  // filters.
  EXPECT_FALSE(px::FixedGaussMask(4, mask));
  EXPECT_FALSE(px::FixedGaussMask(17, mask));
}

template <typename T>
cv::Mat MaskHost(const cv::Mat& src, const float* mask, int n) {
  return Map<T>(src.type(), src.size(), [&](int x, int y, int c) {
    return px::MaskFilter(src.ptr<T>(), src.step[0], src.cols, src.rows, src.channels(), c, x, y,
                          mask, n);
  });
}

TEST(PixelRules, MaskFilterMatchesFilter2D) {
  for (int n : {3, 5, 7, 15}) {
    float mask[px::kMaxFixedMask * px::kMaxFixedMask];
    px::FixedGaussMask(n, mask);
    const cv::Mat kernel(n, n, CV_32F, mask);
    for (const ImageCase& ic : kImages) {
      const cv::Mat src = Random(ic.type, ic.size, 6);
      cv::Mat expected;
      // filter2D correlates and does not flip the kernel, which makes no difference for symmetric
      // masks. Depth -1 keeps the source depth. The replicated border has to match the edge rule
      // of MaskFilter; another mode would differ within n / 2 pixels of the edge.
      cv::filter2D(src, expected, -1, kernel, {-1, -1}, 0, cv::BORDER_REPLICATE);
      cv::Mat got;
      if (src.depth() == CV_8U) got = MaskHost<uint8_t>(src, mask, n);
      else if (src.depth() == CV_16U) got = MaskHost<uint16_t>(src, mask, n);
      else got = MaskHost<float>(src, mask, n);
      EXPECT_LE(MaxDiff(got, expected), Tolerance(src.depth(), 1e-2)) << Name(ic.type) << " " << n;
    }
  }
}

TEST(PixelRules, SeparableCoefficientsMatchGetGaussianKernel) {
  for (int n = 1; n <= 15; n += 2) {
    for (float sigma : {0.5f, 1.0f, 2.5f, 7.0f}) {
      std::vector<float> w(static_cast<size_t>(n));
      px::SeparableGaussCoeffs(n, sigma, w.data());
      const cv::Mat k = cv::getGaussianKernel(n, sigma, CV_32F);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], k.at<float>(i), 2e-7) << n << " " << sigma;
    }
  }
  // By hand: exp(-0.5) = 0.6065 and the sum is 1 + 2 * 0.6065 = 2.213, so the weights are 0.6065 /
  // 2.213 = 0.274 and 1 / 2.213 = 0.452.
  float w3[3];
  px::SeparableGaussCoeffs(3, 1.0f, w3);
  EXPECT_NEAR(w3[0], 0.274f, 5e-4);
  EXPECT_NEAR(w3[1], 0.452f, 5e-4);
  EXPECT_NEAR(w3[2], 0.274f, 5e-4);
}

template <typename T>
cv::Mat SeparableHost(const cv::Mat& src, const std::vector<float>& kx, const std::vector<float>& ky) {
  const int ch = src.channels();
  // Runs along x into an image of type T and then along y over that image. For integer types each
  // pass truncates, so the loss can occur twice and swapping the passes could change results.
  const cv::Mat tmp = Map<T>(src.type(), src.size(), [&](int x, int y, int c) {
    return px::SeparableTap(src.ptr<T>(), src.step[0], src.cols, src.rows, ch, c, x, y, kx.data(),
                            int(kx.size()), true);
  });
  return Map<T>(src.type(), src.size(), [&](int x, int y, int c) {
    return px::SeparableTap(tmp.ptr<T>(), tmp.step[0], tmp.cols, tmp.rows, ch, c, x, y, ky.data(),
                            int(ky.size()), false);
  });
}

TEST(PixelRules, SeparableFilterMatchesSepFilter2D) {
  // The axes differ in length and sigma, so a mix-up of x and y shows.
  std::vector<float> kx(5), ky(3);
  px::SeparableGaussCoeffs(5, 1.5f, kx.data());
  px::SeparableGaussCoeffs(3, 0.8f, ky.data());
  for (int type : {CV_32FC1, CV_32FC3}) {
    const cv::Mat src = Random(type, {19, 12}, 7);
    cv::Mat expected;
    cv::sepFilter2D(src, expected, -1, cv::Mat(kx), cv::Mat(ky), {-1, -1}, 0, cv::BORDER_REPLICATE);
    EXPECT_LE(MaxDiff(SeparableHost<float>(src, kx, ky), expected), 1e-3) << Name(type);
  }
  // Integer results are the float sums truncated (up to the float rounding of
  // a sum that lies on a whole number).
  const cv::Mat src8 = Random(CV_8UC3, {16, 10}, 8);
  cv::Mat src8f, expected8;
  src8.convertTo(src8f, CV_32F);
  // The column kernel {0, 1, 0} passes values through, so only the truncation of the row pass is
  // compared. The reference is computed in float to keep the fraction that gets cut.
  cv::sepFilter2D(src8f, expected8, -1, cv::Mat(kx), cv::Mat(std::vector<float>{0.f, 1.f, 0.f}),
                  {-1, -1}, 0, cv::BORDER_REPLICATE);
  const cv::Mat got8 = SeparableHost<uint8_t>(src8, kx, {0.f, 1.f, 0.f});
  for (int y = 0; y < got8.rows; ++y)
    for (int i = 0; i < got8.cols * 3; ++i)
    {
      const float e = expected8.ptr<float>(y)[i];
      const int v = got8.ptr<uint8_t>(y)[i];
      // With e = 100.0004 the two bounds truncate to 99 and 100 and either is accepted; with e =
      // 100.6 both give 100, so rounding up to 101 fails.
      EXPECT_TRUE(v == static_cast<int>(e - 1e-3f) || v == static_cast<int>(e + 1e-3f))
          << y << " " << i << " " << v << " " << e;
    }
}

TEST(PixelRules, SeparableTapTruncatesAndReplicatesEdges) {
  const float half[2] = {0.5f, 0.5f};
  // A window of 2 has offsets -1 and 0, so x = 1 reads 254 and 255. Offsets 0 and 1 would read 255
  // twice and give 255.
  const uint8_t row[3] = {254, 255, 255};
  // (254 + 255) / 2 = 254.5 is stored as 254; a sum of 254.99 likewise.
  EXPECT_EQ(px::SeparableTap(row, 3, 3, 1, 1, 0, 1, 0, half, 2, true), 254);
  const float near[1] = {0.99996f};
  const uint8_t one[1] = {255};
  EXPECT_EQ(px::SeparableTap(one, 1, 1, 1, 1, 0, 0, 0, near, 1, true), 254);
  // An even size uses offsets -2, -1, 0, 1; the left edge repeats pixel 0.
  const float pick[4] = {1.f, 0.f, 0.f, 0.f};
  const uint8_t ramp[5] = {10, 20, 30, 40, 50};
  // x = 3 with offset -2 reads index 1, which holds 20; in the next check x = 0 asks for index -2
  // and is clamped to 0, which holds 10.
  EXPECT_EQ(px::SeparableTap(ramp, 5, 5, 1, 1, 0, 3, 0, pick, 4, true), 20);
  EXPECT_EQ(px::SeparableTap(ramp, 5, 5, 1, 1, 0, 0, 0, pick, 4, true), 10);
  const float last[4] = {0.f, 0.f, 0.f, 1.f};
  // The last tap has offset 1: x = 4 asks for index 5 and is clamped to 4, which holds 50, while x
  // = 2 reads index 3, which holds 40.
  EXPECT_EQ(px::SeparableTap(ramp, 5, 5, 1, 1, 0, 4, 0, last, 4, true), 50);
  EXPECT_EQ(px::SeparableTap(ramp, 5, 5, 1, 1, 0, 2, 0, last, 4, true), 40);
}

}  // namespace
