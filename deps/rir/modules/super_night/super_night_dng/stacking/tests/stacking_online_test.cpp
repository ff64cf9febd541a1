// The online raw stack: noise falls as 1/sqrt(N), shifted bursts align,
// moved things do not ghost, the weight and blend rules, the reference
// exchange, the offset reading of the raw form and the refusals.
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "LensOffset/OffsetRotations.h"
#include "Source/LensTables.h"
#include "accumulate_rows.h"
#include "isp/defect_pixel_correction.h"
#include "isp/demosaic.h"
#include "llog_testing/log_capture.h"
#include "raw_burst.h"
#include "rir/stacking_online.h"

namespace {

using rir::StackingOnline;
using namespace rawburst;

const cv::Size kSize(256, 192);
const cv::Rect kInterior(16, 16, kSize.width - 32, kSize.height - 32);
const cv::Rect kFlatInside(kFlat.x + 10, kFlat.y + 10, kFlat.width - 20, kFlat.height - 20);

cv::Mat Demosaiced(const cv::Mat& raw, int rawType, int algorithm = 3) {
  cv::Mat out(raw.size(), CV_16UC3);
  EXPECT_TRUE(rir::isp::DemosaicOnce(raw, out, rawType, kWhite, algorithm, 0).ok());
  return out;
}

// Standard deviation per channel of `image` over `roi`, averaged.
double Sigma(const cv::Mat& image, const cv::Rect& roi) {
  cv::Scalar mean, dev;
  cv::meanStdDev(image(roi), mean, dev);
  double s = 0;
  for (int c = 0; c < image.channels(); ++c) s += dev[c];
  return s / image.channels();
}

// Standard deviation of the samples of one CFA position over `roi`.
double PlaneSigma(const cv::Mat& raw, const cv::Rect& roi) {
  cv::Mat plane = raw(roi);
  std::vector<double> v;
  for (int y = 0; y < plane.rows; y += 2) {
    for (int x = 0; x < plane.cols; x += 2) v.push_back(plane.at<uint16_t>(y, x));
  }
  cv::Scalar mean, dev;
  cv::meanStdDev(v, mean, dev);
  return dev[0];
}

bool Equal(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0; }

// The tone curve of the difference in closed form: the sRGB-type encoding
// and the sine S-curve, truncated to 8 bits.
int ToneEntry(int i, int n) {
  const double x = static_cast<double>(i) / n;
  const double y = x < 0.00304 ? 12.9231 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  const double pi = 3.14159265358979323846;
  const double s = ((std::sin((y - 0.5) * pi / 1.3) / std::sin(pi / 2.6)) + 1) * 0.5 * 255;
  return static_cast<int>(std::clamp(s, 0.0, 255.0));
}

// ---- weights and differences ----------------------------------------------

TEST(StackingWeights, TableOfDifferences) {
  struct Case {
    int difference, weight;
  };
  for (const Case c : {Case{0, 15}, Case{4, 15}, Case{5, 15}, Case{6, 14}, Case{12, 8}, Case{19, 1}, Case{20, 0},
                       Case{255, 0}}) {
    EXPECT_EQ(StackingOnline::WeightOfDifference(c.difference), c.weight) << c.difference;
  }
}

TEST(StackingWeights, PixelDifferenceMatchesItsClosedForm) {
  const rir::DngImageParams p = Record(1);
  StackingOnline stack(p);
  const int n = static_cast<int>(kWhite - kBlack);
  // Channel k pairs with colour k: black level and neutral of red for 0.
  const float neutral[3] = {p.cameraNeutral[0], p.cameraNeutral[1], p.cameraNeutral[2]};
  const auto tone = [&](int k, int v) {
    const float scale = (1.0f / neutral[k]) / (kWhite - kBlack) * kWhite;
    int index = static_cast<int>(static_cast<float>(v - static_cast<int>(kBlack)) * scale + 0.5f);
    return ToneEntry(std::clamp(index, 0, n), n);
  };
  cv::RNG rng(3);
  for (int t = 0; t < 20000; ++t) {
    uint16_t a[3], b[3];
    int worst = 0;
    for (int k = 0; k < 3; ++k) {
      a[k] = static_cast<uint16_t>(rng.uniform(0, 4400));
      b[k] = static_cast<uint16_t>(std::clamp(a[k] + rng.uniform(-300, 300), 0, 65535));
      worst = std::max(worst, std::abs(tone(k, a[k]) - tone(k, b[k])));
    }
    ASSERT_EQ(stack.PixelDifference(a, b), worst);
  }
}

// The accumulation's table path against PixelDifference: every pixel's
// weight-sum increment is the weight of its difference.
TEST(StackingWeights, AccumulationUsesTheDifferenceWeights) {
  const rir::DngImageParams p = Record(1);
  StackingOnline stack(p);
  stack.setAlignMode(StackingOnline::kAlignNone);
  cv::Mat raw = Mosaic(MakeScene(kSize), 1);
  ASSERT_TRUE(stack.AddImage(raw).ok());
  const cv::Mat reference = stack.referenceGuide().clone();
  cv::Mat guide = reference.clone();
  cv::Mat noise(guide.size(), CV_16SC3);
  cv::RNG(5).fill(noise, cv::RNG::UNIFORM, -60, 60);
  cv::add(guide, noise, guide, cv::noArray(), CV_16UC3);
  ASSERT_TRUE(stack.Accumulate(guide, guide).ok());
  int nonTrivial = 0;
  for (int y = 0; y < guide.rows; ++y) {
    for (int x = 0; x < guide.cols; ++x) {
      const int w = StackingOnline::WeightOfDifference(
          stack.PixelDifference(reference.ptr<uint16_t>(y) + 3 * x, guide.ptr<uint16_t>(y) + 3 * x));
      ASSERT_EQ(stack.weightSum().at<uint16_t>(y, x), 15 + w) << x << "," << y;
      nonTrivial += (w > 0 && w < 15);
    }
  }
  EXPECT_GT(nonTrivial, 1000);
  EXPECT_EQ(stack.Accumulate(cv::Mat(4, 4, CV_16UC3), guide).code, -10);
}

// The accumulation's vector loop against its scalar twin, rows of every
// length from 1 to 40 pixels (vector steps and tails).
TEST(StackingWeights, VectorRowEqualsScalarRow) {
  if (!rir::stacking_detail::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::vector<uint8_t> tone(3 * 65536 + 4), weight(260, 0);
  cv::RNG rng(11);
  for (uint8_t& t : tone) t = static_cast<uint8_t>(rng.uniform(0, 256));
  for (int d = 0; d < 256; ++d) weight[d] = StackingOnline::WeightOfDifference(d);
  for (int cols = 1; cols <= 40; ++cols) {
    std::vector<uint8_t> ref(3 * cols);
    std::vector<uint16_t> guide(3 * cols), frame(3 * cols);
    for (int k = 0; k < 3 * cols; ++k) {
      guide[k] = static_cast<uint16_t>(rng.uniform(0, 65536));
      frame[k] = static_cast<uint16_t>(rng.uniform(0, 65536));
      // Close to the guide's tone often, so that every weight occurs.
      ref[k] = static_cast<uint8_t>(std::clamp(tone[(k % 3) * 65536 + guide[k]] + rng.uniform(-22, 23), 0, 255));
    }
    std::vector<int32_t> sumsA(3 * cols, 1000), sumsB(3 * cols, 1000);
    std::vector<uint16_t> weightsA(cols, 15), weightsB(cols, 15);
    rir::stacking_detail::AccumulateColourRowScalar({ref.data(), guide.data(), frame.data(), sumsA.data(),
                                                     weightsA.data(), cols}, tone.data(), weight.data());
    rir::stacking_detail::AccumulateColourRowAvx2({ref.data(), guide.data(), frame.data(), sumsB.data(),
                                                   weightsB.data(), cols}, tone.data(), weight.data());
    ASSERT_EQ(sumsA, sumsB) << cols;
    ASSERT_EQ(weightsA, weightsB) << cols;
  }
}

TEST(StackingWeights, MapMirrorsPositionsLeftOfTheImage) {
  cv::Mat flow(2, 8, CV_32FC2, cv::Scalar::all(0));
  flow.at<cv::Vec2f>(0, 0) = {-1.7f, 0.0f};  // |0 - 1.7 + 0.5| = 1.2
  flow.at<cv::Vec2f>(0, 1) = {-1.2f, 0.0f};  // |1 - 1.2 + 0.5| = 0.3
  flow.at<cv::Vec2f>(1, 2) = {0.0f, -3.6f};  // |1 - 3.6 + 0.5| = 2.1
  flow.at<cv::Vec2f>(1, 5) = {0.49f, 0.0f};  // 5.99
  flow.at<cv::Vec2f>(1, 6) = {0.5f, 0.0f};   // 7.0
  cv::Mat map;
  StackingOnline::MapFromFlow(flow, map);
  ASSERT_EQ(map.type(), CV_16SC2);
  EXPECT_EQ(map.at<cv::Vec2s>(0, 0), cv::Vec2s(1, 0));
  EXPECT_EQ(map.at<cv::Vec2s>(0, 1), cv::Vec2s(0, 0));
  EXPECT_EQ(map.at<cv::Vec2s>(1, 2), cv::Vec2s(2, 2));
  EXPECT_EQ(map.at<cv::Vec2s>(1, 5), cv::Vec2s(5, 1));
  EXPECT_EQ(map.at<cv::Vec2s>(1, 6), cv::Vec2s(7, 1));
}

// ---- colour form -----------------------------------------------------------

class StackNoise : public ::testing::TestWithParam<int> {};

// N noisy copies of one scene: the flat patch's noise falls to 1/sqrt(N)
// of one frame's, within 15 %, for each CFA pattern.
TEST_P(StackNoise, FallsAsOneOverRootN) {
  const int rawType = GetParam();
  const cv::Mat clean = Mosaic(MakeScene(kSize), rawType);
  const rir::DngImageParams p = Record(rawType);
  const auto stackOf = [&](int n, bool rawForm) {
    StackingOnline stack(p);
    for (int i = 0; i < n; ++i) {
      cv::Mat frame = Noisy(clean, 20.0, 100 + i);
      EXPECT_TRUE((rawForm ? stack.AddImageRaw(frame) : stack.AddImage(frame)).ok());
    }
    cv::Mat out;
    EXPECT_TRUE((rawForm ? stack.GetResultRaw(out) : stack.GetResult(out)).ok());
    return out;
  };
  const double one = Sigma(stackOf(1, false), kFlatInside);
  const double oneRaw = PlaneSigma(stackOf(1, true), kFlatInside);
  for (const int n : {4, 8}) {
    const double ratio = Sigma(stackOf(n, false), kFlatInside) / one * std::sqrt(n);
    EXPECT_NEAR(ratio, 1.0, 0.15) << "colour, N = " << n;
    const double ratioRaw = PlaneSigma(stackOf(n, true), kFlatInside) / oneRaw * std::sqrt(n);
    EXPECT_NEAR(ratioRaw, 1.0, 0.15) << "raw, N = " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, StackNoise, ::testing::Values(0, 1, 2, 3));

// Frames shifted by whole CFA cells: the aligned stack lies close to the
// reference frame's scene; without alignment it lies far from it.
TEST(StackColour, ShiftedBurstAligns) {
  const int margin = 8;
  const cv::Mat big = MakeScene(kSize, 11, margin);
  // The second frame is not shifted: whichever of the first two becomes the
  // reference, the truth lies at the window's centre.
  const cv::Point shifts[] = {{0, 0}, {0, 0}, {2, 0}, {0, 2}, {-2, 2}, {4, -2}, {-4, -4}};
  const rir::DngImageParams p = Record(1);
  // The truth: the clean reference frame demosaiced as the stack does.
  const cv::Mat truth = Demosaiced(Mosaic(big(cv::Rect(cv::Point(margin, margin), kSize)), 1), 1);
  const auto stacked = [&](bool align) {
    StackingOnline stack(p);
    if (!align) stack.setAlignMode(StackingOnline::kAlignNone);
    int seed = 40;
    for (const cv::Point& s : shifts) {
      cv::Mat frame = Noisy(Mosaic(big(cv::Rect(cv::Point(margin + s.x, margin + s.y), kSize)), 1), 40.0, seed++);
      EXPECT_TRUE(stack.AddImage(frame).ok());
    }
    cv::Mat out;
    EXPECT_TRUE(stack.GetResult(out).ok());
    return out;
  };
  cv::Mat single = Noisy(Mosaic(big(cv::Rect(cv::Point(margin, margin), kSize)), 1), 40.0, 40);
  rir::isp::DefectPixelCorrection(single, 3);
  const double alone = Psnr(Demosaiced(single, 1), truth, kInterior);
  const double aligned = Psnr(stacked(true), truth, kInterior);
  const double unaligned = Psnr(stacked(false), truth, kInterior);
  std::printf("colour psnr: single %.2f aligned %.2f unaligned %.2f\n", alone, aligned, unaligned);
  EXPECT_GT(aligned, alone + 4.0);
  EXPECT_GT(aligned, unaligned + 3.0);
}

// A bright square that appears in one frame only leaves the stack as the
// reference has it there.
TEST(StackColour, MovedPatchKeepsTheReference) {
  const cv::Mat scene = MakeScene(kSize, 13);
  const rir::DngImageParams p = Record(1);
  const cv::Rect patch(150, 90, 40, 40);
  const cv::Rect inside(patch.x + 6, patch.y + 6, patch.width - 12, patch.height - 12);
  for (const bool rawForm : {false, true}) {
    StackingOnline stack(p);
    for (int i = 0; i < 5; ++i) {
      cv::Mat s = scene.clone();
      if (i == 3) s(patch).setTo(cv::Scalar::all(kWhite - 100));
      cv::Mat frame = Noisy(Mosaic(s, 1), 20.0, 200 + i);
      ASSERT_TRUE((rawForm ? stack.AddImageRaw(frame) : stack.AddImage(frame)).ok());
    }
    cv::Mat out;
    ASSERT_TRUE((rawForm ? stack.GetResultRaw(out) : stack.GetResult(out)).ok());
    const cv::Mat truth = rawForm ? Mosaic(scene, 1) : scene;
    const double error = cv::norm(out(inside), truth(inside), cv::NORM_L1) / inside.area() / out.channels();
    // The square lies some 2500 units above the scene; one frame of five
    // would pull the mean by about 500.
    EXPECT_LT(error, 40.0) << (rawForm ? "raw" : "colour");
  }
}

// One frame: the result is that frame's demosaiced image, nothing blended.
TEST(StackColour, OneFrameIsTheReference) {
  for (const int rawType : {0, 1, 2, 3}) {
    StackingOnline stack(Record(rawType));
    cv::Mat frame = Noisy(Mosaic(MakeScene(kSize), rawType), 20.0, 9);
    ASSERT_TRUE(stack.AddImage(frame).ok());
    cv::Mat out;
    ASSERT_TRUE(stack.GetResult(out).ok());
    EXPECT_TRUE(Equal(out, Demosaiced(frame, rawType))) << rawType;
    EXPECT_EQ(stack.frameCount(), 1);
  }
}

// Frames that differ from the reference inside a square (weight 0 there):
// two and three frames keep the reference's average there exactly; four
// frames (L = 30) blend it with the reference guide, (15 g + 15 a) / 30.
TEST(StackColour, LowWeightBlending) {
  cv::Mat scene = MakeScene(kSize, 17);
  const cv::Rect square(120, 60, 72, 72);
  const cv::Rect inside(square.x + 12, square.y + 12, square.width - 24, square.height - 24);
  // The reference has a bright checkerboard in the square, the other
  // frames black there: no difference inside stays small.
  const float range = kWhite - kBlack;
  for (int y = square.y; y < square.br().y; ++y) {
    for (int x = square.x; x < square.br().x; ++x) {
      const float v = kBlack + range * ((((x / 3) + (y / 3)) & 1) ? 0.85f : 0.55f);
      scene.at<cv::Vec3w>(y, x) = cv::Vec3w::all(static_cast<uint16_t>(v));
    }
  }
  cv::Mat reference = Mosaic(scene, 1);
  cv::Mat changed = scene.clone();
  changed(square).setTo(cv::Scalar::all(kBlack));
  const cv::Mat other = Mosaic(changed, 1);
  for (const int n : {2, 3, 4}) {
    StackingOnline stack(Record(1));
    stack.setAlignMode(StackingOnline::kAlignNone);
    cv::Mat first = reference.clone();
    ASSERT_TRUE(stack.AddImage(first).ok());
    const cv::Mat average = Demosaiced(first, 1);
    const cv::Mat guide = stack.referenceGuide().clone();
    for (int i = 1; i < n; ++i) {
      cv::Mat f = other.clone();
      ASSERT_TRUE(stack.AddImage(f).ok());
    }
    cv::Mat out;
    ASSERT_TRUE(stack.GetResult(out).ok());
    ASSERT_GT(cv::norm(guide(inside), average(inside), cv::NORM_INF), 0);
    if (n < 4) {
      EXPECT_TRUE(Equal(out(inside), average(inside))) << n;
    } else {
      cv::Mat expected(inside.size(), CV_16UC3);
      for (int y = 0; y < inside.height; ++y) {
        for (int x = 0; x < inside.width; ++x) {
          const cv::Vec3w g = guide.at<cv::Vec3w>(inside.y + y, inside.x + x);
          const cv::Vec3w a = average.at<cv::Vec3w>(inside.y + y, inside.x + x);
          for (int c = 0; c < 3; ++c) expected.at<cv::Vec3w>(y, x)[c] = static_cast<uint16_t>((15 * g[c] + 15 * a[c]) / 30);
        }
      }
      EXPECT_TRUE(Equal(out(inside), expected));
    }
    // Outside the square every frame agrees: the plain average.
    EXPECT_TRUE(Equal(out(cv::Rect(16, 16, 64, 40)), average(cv::Rect(16, 16, 64, 40)))) << n;
  }
}

// At the second frame the sharper of the two becomes the reference.
TEST(StackColour, SharperSecondFrameTakesOver) {
  const cv::Mat scene = MakeScene(kSize, 19);
  cv::Mat soft;
  cv::GaussianBlur(scene, soft, cv::Size(0, 0), 8.0);
  const cv::Mat sharpRaw = Mosaic(scene, 1), softRaw = Mosaic(soft, 1);
  for (const bool sharpSecond : {true, false}) {
    StackingOnline stack(Record(1));
    cv::Mat a = (sharpSecond ? softRaw : sharpRaw).clone();
    cv::Mat b = (sharpSecond ? sharpRaw : softRaw).clone();
    ASSERT_TRUE(stack.AddImage(a).ok());
    ASSERT_TRUE(stack.AddImage(b).ok());
    cv::Mat expected;
    cv::blur(Demosaiced(sharpSecond ? b : a, 1), expected, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    EXPECT_TRUE(Equal(stack.referenceGuide(), expected)) << sharpSecond;
    EXPECT_EQ(stack.frameCount(), 2);
  }
}

TEST(StackColour, RefusalsAndOrder) {
  StackingOnline stack(Record(1));
  cv::Mat out;
  EXPECT_EQ(stack.GetResult(out).code, -11);
  cv::Mat eight(kSize, CV_8UC1, cv::Scalar(9));
  EXPECT_EQ(stack.AddImage(eight).code, -10);
  cv::Mat odd(191, 256, CV_16UC1, cv::Scalar(900));
  EXPECT_EQ(stack.AddImage(odd).code, -10);
  cv::Mat frame = Mosaic(MakeScene(kSize), 1);
  ASSERT_TRUE(stack.AddImage(frame).ok());
  const cv::Mat weights = stack.weightSum().clone();
  cv::Mat smaller = Mosaic(MakeScene(cv::Size(128, 96)), 1);
  EXPECT_EQ(stack.AddImage(smaller).code, -10);
  EXPECT_EQ(stack.frameCount(), 1);
  EXPECT_TRUE(Equal(stack.weightSum(), weights));
  ASSERT_TRUE(stack.GetResult(out).ok());
  EXPECT_EQ(stack.GetResult(out).code, -11);
  EXPECT_EQ(stack.AddImage(frame).code, -11);
  // A white level at the black level leaves no tone curve.
  rir::DngImageParams flat = Record(1);
  flat.whiteLevel = kBlack;
  StackingOnline none(flat);
  cv::Mat f = Mosaic(MakeScene(kSize), 1);
  EXPECT_EQ(none.AddImage(f).code, -10);
}

TEST(StackColour, FastFormWithoutAlignment) {
  StackingOnline stack(Record(1));
  stack.setAlignMode(StackingOnline::kAlignNone);
  const cv::Mat clean = Mosaic(MakeScene(kSize), 1);
  for (int i = 0; i < 3; ++i) {
    cv::Mat f = clean.clone();
    ASSERT_TRUE(stack.AddImageFast(f).ok());
  }
  cv::Mat out;
  ASSERT_TRUE(stack.GetResult(out).ok());
  // Identical frames: the Simple demosaic of the frame.
  EXPECT_TRUE(Equal(out, Demosaiced(clean, 1, 2)));
}

// ---- raw form ----------------------------------------------------------------

TEST(StackRaw, OneFrameIsTheFrame) {
  StackingOnline stack(Record(2));
  cv::Mat frame = Noisy(Mosaic(MakeScene(kSize), 2), 20.0, 21);
  ASSERT_TRUE(stack.AddImageRaw(frame).ok());
  cv::Mat out;
  ASSERT_TRUE(stack.GetResultRaw(out).ok());
  EXPECT_TRUE(Equal(out, frame));
  EXPECT_EQ(stack.GetResultRaw(out).code, -11);
}

TEST(StackRaw, ShiftedBurstAligns) {
  const int margin = 8;
  const cv::Mat big = MakeScene(kSize, 23, margin);
  const cv::Mat truth = Mosaic(big(cv::Rect(cv::Point(margin, margin), kSize)), 3);
  const auto stacked = [&](bool align) {
    StackingOnline stack(Record(3));
    int seed = 60;
    for (const cv::Point s : {cv::Point(0, 0), cv::Point(0, 0), cv::Point(2, 0), cv::Point(0, -2), cv::Point(4, 2),
                               cv::Point(-2, -4)}) {
      cv::Mat frame = Noisy(Mosaic(big(cv::Rect(cv::Point(margin + s.x, margin + s.y), kSize)), 3), 40.0, seed++);
      EXPECT_TRUE(stack.AddImageRaw(frame).ok());
      // The first frame reads the (empty) offset and sets the mode.
      if (!align) stack.setAlignMode(StackingOnline::kAlignNone);
    }
    cv::Mat out;
    EXPECT_TRUE(stack.GetResultRaw(out).ok());
    return out;
  };
  cv::Mat a, b, t;
  stacked(true).convertTo(a, CV_16UC3);
  const auto psnr1 = [&](const cv::Mat& x) {
    cv::Mat fx, ft;
    x(kInterior).convertTo(fx, CV_64F);
    truth(kInterior).convertTo(ft, CV_64F);
    cv::Mat d = fx - ft;
    return 10.0 * std::log10(kWhite * kWhite / cv::mean(d.mul(d))[0]);
  };
  const double aligned = psnr1(stacked(true));
  const double unaligned = psnr1(stacked(false));
  std::printf("raw psnr: aligned %.2f unaligned %.2f\n", aligned, unaligned);
  EXPECT_GT(aligned, unaligned + 3.0);
}

TEST(StackRaw, OffsetReading) {
  const cv::Size size(192, 192);
  const cv::Mat raw = Mosaic(MakeScene(size), 1);
  const auto parsed = [&](const std::string& text, int orientation, cv::Size frameSize) {
    rir::DngImageParams p = Record(1);
    p.offset = text;
    p.orientation = orientation;
    auto stack = std::make_unique<StackingOnline>(p);
    cv::Mat f;
    cv::resize(raw, f, frameSize, 0, 0, cv::INTER_NEAREST);
    EXPECT_TRUE(stack->AddImageRaw(f).ok());
    return stack;
  };
  const std::string one = OneLensOffset(30, size.width);
  {
    auto s = parsed(one, 1, size);
    EXPECT_EQ(s->alignMode(), StackingOnline::kAlignFlow);
    EXPECT_EQ(s->lensCount(), 1);
    EXPECT_EQ(s->lensType(), 30);
    EXPECT_EQ(s->lensFovDegrees(), orxrender::ResolveLensFovDegrees(30));
    EXPECT_EQ(s->offsetText(), one);
    ASSERT_EQ(s->lenses().size(), 1u);
    EXPECT_NEAR(s->lenses()[0].centerX, 96.0f, 1e-3);
    EXPECT_NEAR(s->lenses()[0].radius, 96.0f, 1e-3);
    EXPECT_EQ(s->lenses()[0].height, 192);
    EXPECT_EQ(s->lenses()[0].width, 192);
  }
  {
    // Orientation 0: the text is turned by 180 degrees first.
    auto s = parsed(one, 0, size);
    std::string turned;
    cor::RotateOffset(one, turned, 180.0f, 0, 1);
    EXPECT_EQ(s->offsetText(), turned);
    EXPECT_NE(turned, one);
  }
  {
    // An offset made for twice the frame's size is scaled to it.
    auto s = parsed(OneLensOffset(30, 384), 1, size);
    ASSERT_EQ(s->lenses().size(), 1u);
    EXPECT_NEAR(s->lenses()[0].centerX, 96.0f, 1e-2);
    EXPECT_NEAR(s->lenses()[0].radius, 96.0f, 1e-2);
  }
  {
    // Two lenses: no alignment, one lens record.
    auto s = parsed(TwoLensOffset(30), 1, cv::Size(3840 / 10, 1920 / 10));
    EXPECT_EQ(s->alignMode(), StackingOnline::kAlignNone);
    EXPECT_EQ(s->lensCount(), 1);
  }
  {
    llog_testing::LogCapture log;
    auto s = parsed("", 1, size);
    EXPECT_EQ(s->alignMode(), StackingOnline::kAlignFlow);
    EXPECT_NE(log.text().find("offset string empty. "), std::string::npos);
  }
}

TEST(StackRaw, RefusesAnotherSize) {
  StackingOnline stack(Record(1));
  cv::Mat frame = Mosaic(MakeScene(kSize), 1);
  ASSERT_TRUE(stack.AddImageRaw(frame).ok());
  cv::Mat smaller = Mosaic(MakeScene(cv::Size(128, 96)), 1);
  EXPECT_EQ(stack.AddImageRaw(smaller).code, -10);
  EXPECT_EQ(stack.frameCount(), 1);
}

}  // namespace
