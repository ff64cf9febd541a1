// Image fusion on the CPU: the shared geometry and map operations against
// closed forms and OpenCV, the screened-Poisson solve against its equation,
// the seam correction of a panorama pair with a known colour gain, and the
// facade's choices and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "rir/image_fusion2.h"
#include "rir/image_fusion_cpu.h"
#include "fusion_fixtures.h"

namespace {

using rir::ImageFusionBase;
using fusion_test::applyMap;
using fusion_test::panorama;
using fusion_test::seamStep;
using fusion_test::withGain;

constexpr float kQuarter = 1.5707964f;

// A base class whose shared operations the tests can call.
class Ops : public ImageFusionBase {
 public:
  rir::Status Init(int32_t, int32_t) override { return rir::Status(); }
  rir::Status GetRatioMap(cv::InputArray, cv::InputArray, cv::OutputArray, cv::OutputArray) override {
    return rir::Status();
  }
};

TEST(FusionGeometry, RotationMatrixAndMaps) {
  EXPECT_EQ(cv::norm(cv::Mat(ImageFusionBase::GetRotationMatrix(0, 0, 0)), cv::Mat(cv::Matx33f::eye())), 0.0);
  const float a = 0.3f, b = -1.1f, c = 2.0f;
  const cv::Matx33f rx(1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a));
  const cv::Matx33f ry(std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b));
  const cv::Matx33f rz(std::cos(c), std::sin(c), 0, -std::sin(c), std::cos(c), 0, 0, 0, 1);
  EXPECT_LT(cv::norm(cv::Mat(ImageFusionBase::GetRotationMatrix(a, b, c)), cv::Mat(rx * ry * rz), cv::NORM_INF), 1e-6);

  // Forward maps against the turned direction in double.
  const int W = 128, H = 64;
  cv::Mat mx, my;
  ImageFusionBase::InitRotationMaps(0, kQuarter, 0, {W, H}, mx, my);
  for (int i = 0; i < H; i += 3) {
    for (int j = 0; j < W; j += 5) {
      const double th = i * CV_PI / H, ph = j * 2 * CV_PI / W;
      const double x = std::sin(th) * std::cos(ph), y = std::sin(th) * std::sin(ph), z = std::cos(th);
      const double xr = z, yr = y, zr = -x;  // Ry(pi / 2)
      if (std::hypot(xr, yr) < 0.05) continue;  // the turned poles: longitude undefined
      const double thr = std::acos(zr);
      double phr = std::acos(xr / std::hypot(xr, yr));
      if (yr < 0) phr = 2 * CV_PI - phr;
      EXPECT_NEAR(mx.at<float>(i, j), std::min(W * phr / CV_PI * 0.5, W - 1.0) + 1, 1e-3) << i << "," << j;
      EXPECT_NEAR(my.at<float>(i, j), std::min((H - 1) * thr / CV_PI, H - 1.0), 1e-3) << i << "," << j;
    }
  }
  // The seam meridians land on the middle row.
  for (int j = 1; j < W; ++j) {
    if (j == W / 2) continue;
    const float x = mx.at<float>(H / 2, j);
    EXPECT_NEAR(x, (j < W / 2 ? W / 4 : 3 * W / 4) + 1.0f, 1e-2) << j;
  }

  // A smooth panorama turned forward and back comes back, away from the
  // poles.
  const cv::Mat p = panorama(256);
  cv::Mat fx, fy, bx, by, turned, back;
  ImageFusionBase::InitRotationMaps(0, kQuarter, 0, p.size(), fx, fy);
  ImageFusionBase::InitRotationMaps(0, -kQuarter, 0, p.size(), bx, by);
  ImageFusionBase::RotateImage(p, fx, fy, turned);
  ImageFusionBase::RotateImage(turned, bx, by, back);
  const cv::Rect band(0, p.rows / 8, p.cols, p.rows * 3 / 4);
  EXPECT_GT(cv::PSNR(p(band), back(band)), 33.0);
}

TEST(FusionMaps, ExtensionCropRatiosFadeBalanceAndBlur) {
  Ops ops;
  const cv::Mat p = panorama(64);
  cv::Mat ext;
  ImageFusionBase::ExtendImage(p, 0.0f, ext);
  EXPECT_EQ(cv::norm(ext, p, cv::NORM_INF), 0.0);
  ImageFusionBase::ExtendImage(p, 0.1f, ext);
  ASSERT_EQ(ext.cols, 64 + 2 * 6);
  EXPECT_EQ(cv::norm(ext(cv::Rect(0, 0, 6, 32)), p(cv::Rect(58, 0, 6, 32)), cv::NORM_INF), 0.0);
  cv::Mat crop;
  ImageFusionBase::CropExtendedImage(ext, crop);
  EXPECT_LE(cv::norm(crop, p, cv::NORM_INF), 1.0);  // the faded margins truncate

  cv::Mat m1, m2;
  ops.CalcRatioMaps(p, p, p, m1, m2);
  EXPECT_LT(cv::norm(m1 - cv::Scalar::all(1), cv::NORM_INF), 1e-6);
  // An odd height: the last row belongs to the lower half in both maps.
  const cv::Mat odd = panorama(64)(cv::Rect(0, 0, 64, 31)).clone();
  ops.CalcRatioMaps(odd, odd, odd, m1, m2);
  EXPECT_LT(cv::norm(m1.row(30) - cv::Scalar::all(1), cv::NORM_INF), 1e-6);
  EXPECT_LT(cv::norm(m2.row(30) - cv::Scalar::all(1), cv::NORM_INF), 1e-6);

  // Pole fade: row 0 of map 1 and the last of map 2 become 1; rows from a
  // quarter of the height on keep their values.
  cv::Mat f1(40, 8, CV_32FC3, cv::Scalar::all(2)), f2 = f1.clone();
  ops.FadeRatioMapPoles(f1, f2);
  EXPECT_FLOAT_EQ(f1.at<cv::Vec3f>(0, 3)[1], 1.0f);
  EXPECT_FLOAT_EQ(f2.at<cv::Vec3f>(39, 3)[1], 1.0f);
  EXPECT_FLOAT_EQ(f1.at<cv::Vec3f>(5, 3)[1], 1.5f);
  EXPECT_FLOAT_EQ(f1.at<cv::Vec3f>(10, 3)[1], 2.0f);
  cv::Mat tiny(3, 8, CV_32FC3, cv::Scalar::all(2)), tiny2 = tiny.clone();
  ops.FadeRatioMapPoles(tiny, tiny2);
  EXPECT_EQ(cv::norm(tiny - cv::Scalar::all(2), cv::NORM_INF), 0.0);

  // Border balance: 0.5 and 1.5 at the edges end as 1.0 at both.
  cv::Mat b(4, 40, CV_32FC3, cv::Scalar::all(1.2));
  b.col(0).setTo(cv::Scalar::all(0.5));
  b.col(39).setTo(cv::Scalar::all(1.5));
  ops.BalanceRatioMapBorders(b);
  EXPECT_NEAR(b.at<cv::Vec3f>(2, 0)[0], 1.0f, 1e-6);
  EXPECT_NEAR(b.at<cv::Vec3f>(2, 39)[2], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(b.at<cv::Vec3f>(2, 20)[1], 1.2f);
  cv::Mat narrow(4, 9, CV_32FC3, cv::Scalar::all(0.5)), narrowCopy = narrow.clone();
  ops.BalanceRatioMapBorders(narrow);
  EXPECT_EQ(cv::norm(narrow, narrowCopy, cv::NORM_INF), 0.0);

  // A window one column wide is a vertical box blur; a wider one wraps.
  cv::Mat noise(30, 20, CV_32FC3), blurred = cv::Mat(), ref;
  cv::randu(noise, 0.5, 1.5);
  blurred = noise.clone();
  ImageFusionBase::WrapAroundBlur({1, 11}, blurred);
  cv::blur(noise, ref, {1, 11}, {-1, -1}, cv::BORDER_REFLECT_101);
  EXPECT_LT(cv::norm(blurred, ref, cv::NORM_INF), 1e-6);
  blurred = noise.clone();
  ImageFusionBase::WrapAroundBlur({3, 11}, blurred);
  cv::Mat padded;
  cv::hconcat(std::vector<cv::Mat>{noise.col(19), noise, noise.col(0)}, padded);
  cv::blur(padded, ref, {3, 11}, {-1, -1}, cv::BORDER_REFLECT_101);
  EXPECT_LT(cv::norm(blurred.col(0), ref.col(1), cv::NORM_INF), 1e-6);
}

TEST(FusionMlp, EigenTableSolveAndGradients) {
  rir::ImageFusionMLPCpu mlp;
  const cv::Size size(256, 128);
  ASSERT_TRUE(mlp.Init(size.width, size.height).ok());
  const cv::Mat left = panorama(256), right = withGain(left);
  cv::Mat mx, my, tl, tr, el, er;
  ImageFusionBase::InitRotationMaps(0, kQuarter, 0, size, mx, my);
  ImageFusionBase::RotateImage(left, mx, my, tl);
  ImageFusionBase::RotateImage(right, mx, my, tr);
  ImageFusionBase::ExtendImage(tl, 0.1f, el);
  ImageFusionBase::ExtendImage(tr, 0.1f, er);
  std::vector<cv::Mat> planes, solutions;
  mlp.BuildPoissonRhs(el, er, planes);
  ASSERT_EQ(planes.size(), 3u);
  mlp.SolvePoissonPlanes(planes, solutions);

  const cv::Mat& table = mlp.eigenTable();
  const int H = el.rows, W = el.cols;
  ASSERT_EQ(table.size(), cv::Size(W, H));
  double worst = 0;
  for (int i = 0; i < H; ++i) {
    for (int j = 0; j < W; ++j) {
      const double v = 1e-4 + 4 - 2 * std::cos(CV_PI * i / H) - 2 * std::cos(CV_PI * j / W);
      worst = std::max(worst, std::abs(table.at<float>(i, j) - std::max(v, 1e-8)));
    }
  }
  EXPECT_LT(worst, 1e-5);

  // (eps - Laplacian) u = rhs with mirrored borders.
  const float eps = mlp.eps();
  for (int k = 0; k < 3; ++k) {
    const cv::Mat& u = solutions[k];
    double residual = 0;
    for (int r = 0; r < H; ++r) {
      for (int c = 0; c < W; ++c) {
        auto U = [&](int rr, int cc) { return u.at<float>(std::clamp(rr, 0, H - 1), std::clamp(cc, 0, W - 1)); };
        const double lap = U(r - 1, c) + U(r + 1, c) + U(r, c - 1) + U(r, c + 1) - 4 * U(r, c);
        residual = std::max(residual, std::abs(eps * U(r, c) - lap - planes[k].at<float>(r, c)));
      }
    }
    EXPECT_LT(residual, 2e-3) << k;
  }
  // Far from the band each half follows its own image's gradients.
  const int m0 = H / 2;
  for (int r : {5, 20, m0 - 20, m0 + 20, H - 21}) {
    const cv::Mat& src = r < m0 ? el : er;
    for (int c = 10; c < W - 10; c += 7) {
      for (int k = 0; k < 3; ++k) {
        const double du = solutions[k].at<float>(r + 1, c) - solutions[k].at<float>(r, c);
        const double ds = double(src.at<cv::Vec3b>(r + 1, c)[k]) - src.at<cv::Vec3b>(r, c)[k];
        ASSERT_NEAR(du, ds, 0.5) << r << "," << c;
      }
    }
  }
}

// The eigenvalue table as it was first built: the transform of the
// five-point stencil centred in a 2H x 2W grid.
cv::Mat stencilTransformTable(cv::Size size, float lambda, float epsilon) {
  const int H = size.height, W = size.width;
  cv::Mat stencil = cv::Mat::zeros(2 * H, 2 * W, CV_64FC1);
  stencil.at<double>(H, W) = static_cast<double>(lambda) + 4.0;
  stencil.at<double>(H, W - 1) = stencil.at<double>(H, W + 1) = -1.0;
  stencil.at<double>(H - 1, W) = stencil.at<double>(H + 1, W) = -1.0;
  cv::Mat planes[2] = {stencil, cv::Mat::zeros(2 * H, 2 * W, CV_64FC1)};
  cv::Mat complex, spectrum;
  cv::merge(planes, 2, complex);
  cv::dft(complex, spectrum, 0);
  cv::Mat map(H, W, CV_32FC1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      float v = static_cast<float>(((x + y) & 1) ? -spectrum.at<cv::Vec2d>(y, x)[0] : spectrum.at<cv::Vec2d>(y, x)[0]);
      if (std::fabs(v) < epsilon) v = v > 0 ? epsilon : -epsilon;
      map.at<float>(y, x) = v;
    }
  return map;
}

// GetRatioMap of MLP against the whole road spelt out step by step as it
// was first written: float turn maps, the three right-hand sides, each solved
// into a spectrum and a solution of its own, merged and converted; with the
// facade's own eigenvalue table the maps are the same bytes, and with the
// stencil-transform table (a float step off at 1920 x 960 and up) they stay
// within a rounding tie's reach.
TEST(FusionMlp, RatioMapsEqualTheStepByStepRoad) {
  for (const cv::Size size : {cv::Size(256, 128), cv::Size(200, 100), cv::Size(1920, 960)}) {
    rir::ImageFusionMLPCpu mlp;
    ASSERT_TRUE(mlp.Init(size.width, size.height).ok());
    const cv::Mat left = panorama(size.width), right = withGain(left);
    cv::Mat map1, map2;
    ASSERT_TRUE(mlp.GetRatioMap(left, right, map1, map2).ok());
    ASSERT_EQ(map1.type(), CV_32FC3);

    cv::Mat fx, fy, ix, iy, tl, tr, el, er;
    ImageFusionBase::InitRotationMaps(0, kQuarter, 0, size, fx, fy);
    ImageFusionBase::InitRotationMaps(0, -kQuarter, 0, size, ix, iy);
    ImageFusionBase::RotateImage(left, fx, fy, tl);
    ImageFusionBase::RotateImage(right, fx, fy, tr);
    ImageFusionBase::ExtendImage(tl, 0.1f, el);
    ImageFusionBase::ExtendImage(tr, 0.1f, er);
    std::vector<cv::Mat> planes;
    mlp.BuildPoissonRhs(el, er, planes);
    const cv::Mat tables[2] = {mlp.eigenTable(), stencilTransformTable(el.size(), mlp.eps(), 1e-8f)};
    const double tableOff = cv::norm(tables[0], tables[1], cv::NORM_INF);
    EXPECT_LT(tableOff, 1e-5) << size;
    for (int t = 0; t < 2; ++t) {
      std::vector<cv::Mat> solutions(3);
      for (int k = 0; k < 3; ++k) {
        cv::Mat spectrum;
        cv::dct(planes[k], spectrum);
        cv::divide(spectrum, tables[t], spectrum);
        cv::idct(spectrum, solutions[k]);
      }
      cv::Mat merged, fused, r1, r2;
      cv::merge(solutions, merged);
      merged.convertTo(fused, CV_8U);
      ImageFusionBase::CropExtendedImageInPlace(fused);
      Ops ops;
      ops.CalcRatioMaps(tl, tr, fused, r1, r2);
      ops.ShapeRatioMaps(r1, r2, ix, iy);
      const double off = std::max(cv::norm(map1, r1, cv::NORM_INF), cv::norm(map2, r2, cv::NORM_INF));
      if (t == 0) {
        EXPECT_EQ(off, 0.0) << size;
      } else {
        // A fused level moved by a rounding tie changes a ratio by 1 / 255
        // at most, and the blur spreads it thinner.
        EXPECT_LE(off, 1.0 / 255) << size;
      }
    }
  }
}

TEST(FusionMlp, BandRowsOfAnOddHeight) {
  // Constant images show the data term: eps times the blend, whose left
  // weight runs 0.8 .. 0.2 over rows m0 - 2 .. m0 + 1 (h = 1441: 718 .. 721).
  rir::ImageFusionMLPCpu mlp;
  const cv::Mat left(1441, 8, CV_8UC3, cv::Scalar::all(0)), right(1441, 8, CV_8UC3, cv::Scalar::all(100));
  std::vector<cv::Mat> planes;
  mlp.BuildPoissonRhs(left, right, planes);
  const float eps = mlp.eps();
  const struct {
    int row;
    float weight;
  } rows[] = {{717, 1.0f}, {718, 0.8f}, {719, 0.6f}, {720, 0.4f}, {721, 0.2f}, {722, 0.0f}};
  // Each image is constant, so every gradient term is 0 and the plane is
  // eps times the blend.
  for (const auto& r : rows) {
    EXPECT_NEAR(planes[1].at<float>(r.row, 3), eps * (1 - r.weight) * 100, 1e-6) << r.row;
  }
}

struct SeamCase {
  const char* name;
  int algorithm;
  int width;
};

class SeamCorrection : public ::testing::TestWithParam<SeamCase> {};

TEST_P(SeamCorrection, AKnownGainIsEvenedOutAcrossTheSeam) {
  const SeamCase c = GetParam();
  rir::ImageFusion2 fusion(rir::kComputeCpu, c.algorithm);
  const cv::Mat left = panorama(c.width), right = withGain(left);
  ASSERT_TRUE(fusion.Init(left.cols, left.rows).ok());
  cv::Mat lm, rm;
  const rir::Status st = fusion.GetRatioMap(left, right, lm, rm);
  ASSERT_TRUE(st.ok()) << st.ToString();
  ASSERT_EQ(lm.type(), CV_32FC3);
  ASSERT_EQ(lm.size(), left.size());
  const double before = seamStep(left, right), after = seamStep(applyMap(left, lm), applyMap(right, rm));
  EXPECT_GT(before, 5.0);
  EXPECT_LT(after, 0.35 * before) << c.name << ": " << before << " -> " << after;
  // Smooth maps, away from the poles.
  const cv::Rect mid(0, left.rows / 8, left.cols, left.rows * 3 / 4);
  for (const cv::Mat& m : {lm, rm}) {
    cv::Mat dx = m(mid).colRange(1, m.cols) - m(mid).colRange(0, m.cols - 1);
    EXPECT_LT(cv::norm(dx, cv::NORM_INF), 0.02) << c.name;
  }
  if (c.algorithm == rir::MLP) {
    // Back to 1 about 190 pixels (45 degrees) from the seam.
    const cv::Vec3f far = lm.at<cv::Vec3f>(left.rows / 2, left.cols / 8);
    const cv::Vec3f near = rm.at<cv::Vec3f>(left.rows / 2, left.cols / 4);
    // (In the (v + 255) scale of the maps a 10 % gain is about 2 %.)
    for (int k : {0, 2}) {
      EXPECT_GT(std::abs(near[k] - 1), 0.01) << k;
      EXPECT_LT(std::abs(far[k] - 1), 0.3 * std::abs(near[k] - 1)) << k << ": " << far[k] << " " << near[k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cpu, SeamCorrection,
                         ::testing::Values(SeamCase{"mlp", rir::MLP, 1536}, SeamCase{"mvc", rir::MVC, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FusionIdentical, MlpMapsStayOneAndTheMembraneIsOne) {
  rir::ImageFusion2 fusion(rir::kComputeCpu, rir::MLP);
  const cv::Mat p = panorama(256);
  ASSERT_TRUE(fusion.Init(256, 128).ok());
  cv::Mat lm, rm;
  ASSERT_TRUE(fusion.GetRatioMap(p, p, lm, rm).ok());
  EXPECT_LT(cv::norm(lm - cv::Scalar::all(1), cv::NORM_INF), 1.0 / 255);
  EXPECT_LT(cv::norm(rm - cv::Scalar::all(1), cv::NORM_INF), 1.0 / 255);

  // Equal images agree everywhere: every seam weight is 0, the membrane is
  // (0 + 1e-8) / (0 + 1e-8) = 1, odd left values drop by one and right ones
  // rise to the next even number.
  rir::ImageFusionMVCCpu mvc;
  ASSERT_TRUE(mvc.Init(64, 32).ok());
  cv::Mat l(32, 64 + 12, CV_8UC3), r;
  cv::randu(l, 0, 256);
  r = l.clone();
  const cv::Mat orig = l.clone();
  ASSERT_TRUE(mvc.CorrectSeam(l, r));
  EXPECT_EQ(cv::norm(mvc.membrane() - cv::Scalar::all(1), cv::NORM_INF), 0.0);
  for (int i = 0; i < int(orig.total() * 3); ++i) {
    const int v = orig.data[i];
    ASSERT_EQ(l.data[i], v - (v & 1)) << i;
    ASSERT_EQ(r.data[i], std::min(255, v + 2 - (v & 1))) << i;
  }
}

TEST(FusionMvc, SeamPointsDistanceTableAndComplaints) {
  rir::ImageFusionMVCCpu mvc;
  ASSERT_TRUE(mvc.Init(3840, 1920).ok());
  EXPECT_EQ(mvc.distanceTable().rows, 961);
  EXPECT_EQ(mvc.distanceTable().cols, 4608);
  ASSERT_EQ(mvc.seamPoints().size(), 4608u);
  EXPECT_EQ(mvc.seamPoints()[17], cv::Point(17, 960));
  EXPECT_FLOAT_EQ(mvc.distanceTable().at<float>(0, 0), 1.0f / std::sqrt(1.25f));

  // A column where both sides are very bright weighs 1; a column with a
  // brightness ratio of 4 or more weighs 0 before normalisation (its
  // normalised weight is then 0).
  cv::Mat l(8, 40, CV_8UC3, cv::Scalar::all(100)), r = l.clone();
  cv::randu(l(cv::Rect(0, 0, 40, 8)), 90, 110);
  cv::randu(r(cv::Rect(0, 0, 40, 8)), 90, 110);
  l(cv::Rect(30, 0, 10, 8)).setTo(cv::Scalar::all(252));
  r(cv::Rect(30, 0, 10, 8)).setTo(cv::Scalar::all(253));
  l(cv::Rect(0, 0, 10, 8)).setTo(cv::Scalar::all(200));
  r(cv::Rect(0, 0, 10, 8)).setTo(cv::Scalar::all(40));
  const std::vector<float> s = rir::ImageFusionMVCCpu::SeamSimilarity(l, r);
  EXPECT_EQ(s[35], 1.0f);
  EXPECT_EQ(s[4], 0.0f);

  // Inputs the membrane cannot take print their complaint and fail.
  rir::ImageFusion2 fusion(rir::kComputeCpu, rir::MVC);
  ASSERT_TRUE(fusion.Init(64, 32).ok());
  const cv::Mat four(32, 64, CV_8UC4, cv::Scalar::all(9));
  cv::Mat lm(1, 1, CV_32FC3, cv::Scalar::all(7)), rm = lm.clone();
  testing::internal::CaptureStdout();
  const rir::Status st = fusion.GetRatioMap(four, four, lm, rm);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "input must be three channels in MVC\n");
  EXPECT_EQ(st.code, rir::kInvalidParam);
  EXPECT_EQ(lm.at<cv::Vec3f>(0, 0)[0], 7.0f);  // untouched
}

class Throwing : public Ops {
 public:
  rir::Status GetRatioMap(cv::InputArray, cv::InputArray, cv::OutputArray, cv::OutputArray) override {
    throw std::runtime_error("enqueue on stopped ThreadPool");
  }
};

TEST(FusionFacade, ChoicesFailuresAndMends) {
  struct Case {
    int type, algorithm;
    bool backend;
  };
  const bool cuda = rir::ImageFusion2::CudaBuilt();
  const Case cases[] = {{0, 0, true},  {0, 2, true},  {1, 0, true},  {1, 2, true},  {1, 3, true}, {1, -1, true},
                        {0, 1, true},  {1, 1, true},  {2, 0, false}, {3, 2, false}, {4, 1, true},
                        {5, 2, cuda},  {6, 0, false}, {7, 0, false}, {42, 0, false}};
  const cv::Mat p = panorama(64);
  for (const Case& c : cases) {
    rir::ImageFusion2 fusion(c.type, c.algorithm);
    EXPECT_EQ(fusion.hasBackend(), c.backend) << c.type << "/" << c.algorithm;
    if (!c.backend) {
      cv::Mat lm(1, 1, CV_32FC3, cv::Scalar::all(3)), rm = lm.clone();
      EXPECT_EQ(fusion.Init(64, 32).code, rir::kUnsupport);
      EXPECT_EQ(fusion.GetRatioMap(p, p, lm, rm).code, rir::kUnsupport);
      EXPECT_EQ(lm.at<cv::Vec3f>(0, 0)[0], 3.0f);
    }
  }
  EXPECT_EQ(rir::ImageFusion2::GetComputeTypes(true), std::vector<int32_t>{rir::kComputeCpu});
  EXPECT_EQ(rir::ImageFusion2::GetComputeTypes(false).back(), rir::kComputeCpu);
  std::ostringstream names;
  rir::PrintImageFusionAlgorithm(names, 0) << ",";
  rir::PrintImageFusionAlgorithm(names, 1) << ",";
  rir::PrintImageFusionAlgorithm(names, 2) << ",";
  rir::PrintImageFusionAlgorithm(names, 7);
  EXPECT_EQ(names.str(), "mlp,mgp,mvc,unknown");

  // A back end that throws: -4 with its text, and the facade stays usable.
  rir::ImageFusion2 throwing(std::make_shared<Throwing>());
  cv::Mat lm, rm;
  rir::Status st = throwing.GetRatioMap(p, p, lm, rm);
  EXPECT_EQ(st.code, rir::kException);
  EXPECT_EQ(st.message, "enqueue on stopped ThreadPool");
  EXPECT_EQ(throwing.GetRatioMap(p, p, lm, rm).code, rir::kException);

  // Before Init, and a pair Init did not announce.
  for (int algorithm : {rir::MLP, rir::MGP, rir::MVC}) {
    rir::ImageFusion2 fusion(rir::kComputeCpu, algorithm);
    cv::Mat l(1, 1, CV_32FC3, cv::Scalar::all(5)), r = l.clone();
    EXPECT_EQ(fusion.GetRatioMap(p, p, l, r).code, rir::kUninited);
    ASSERT_TRUE(fusion.Init(64, 32).ok());
    struct Bad {
      cv::Mat image;
      const char* message;
    };
    const Bad bad[] = {{cv::Mat(), "input image empty"},
                       {panorama(128), "input image size invalid"},
                       {cv::Mat(32, 64, CV_8UC1, cv::Scalar(1)), "input image channel invalid"},
                       {cv::Mat(32, 64, CV_16UC3, cv::Scalar::all(1)), "input image channel invalid"}};
    for (const Bad& b : bad) {
      testing::internal::CaptureStdout();
      st = fusion.GetRatioMap(b.image, b.image, l, r);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(st.code, rir::kInvalidParam) << b.message;
      EXPECT_EQ(st.message, b.message);
      EXPECT_EQ(l.at<cv::Vec3f>(0, 0)[0], 5.0f);
    }
  }

  // The eigenvalue table follows a new size.
  auto mlp = std::make_shared<rir::ImageFusionMLPCpu>();
  rir::ImageFusion2 fusion(mlp);
  ASSERT_TRUE(fusion.Init(64, 32).ok());
  ASSERT_TRUE(fusion.GetRatioMap(p, p, lm, rm).ok());
  EXPECT_EQ(mlp->eigenTable().size(), cv::Size(64 + 12, 32));
  const cv::Mat big = panorama(128);
  ASSERT_TRUE(fusion.Init(128, 64).ok());
  ASSERT_TRUE(fusion.GetRatioMap(big, withGain(big), lm, rm).ok());
  EXPECT_EQ(mlp->eigenTable().size(), cv::Size(128 + 24, 64));
  rir::ImageFusionMLPCpu fresh;
  ASSERT_TRUE(fresh.Init(128, 64).ok());
  cv::Mat lm2, rm2;
  ASSERT_TRUE(fresh.GetRatioMap(big, withGain(big), lm2, rm2).ok());
  EXPECT_EQ(cv::norm(lm, lm2, cv::NORM_INF), 0.0);
}

}  // namespace
