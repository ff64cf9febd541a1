// The analysis steps every back end shares: their closed forms, the guided
// filter against OpenCV's, and the pyramid collapse identity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include "hdr_test_access.h"

namespace {

using rir::HdrCpuProbe;

// A work-size grey picture with edges, gradients and noise.
cv::Mat texturedGray(cv::Size size) {
  // The ramp runs from 20 to at most 219, and circle and rectangle add hard edges at 230 and 15.
  // Noise is below 24, so the brightest sum is 253 and cv::add never saturates.
  cv::Mat g(size, CV_8UC1);
  for (int y = 0; y < size.height; y++) {
    for (int x = 0; x < size.width; x++) g.at<uint8_t>(y, x) = static_cast<uint8_t>((x * 200) / size.width + 20);
  }
  cv::circle(g, {size.width / 3, size.height / 2}, size.height / 4, cv::Scalar(230), -1);
  cv::rectangle(g, {size.width / 2, size.height / 5}, {size.width * 4 / 5, size.height * 3 / 5}, cv::Scalar(15), -1);
  cv::Mat noise(size, CV_8UC1);
  // Fixing the generator state makes each call with one size return the same picture, so expected
  // values computed from a second call would still match.
  cv::theRNG().state = 12345;
  cv::randu(noise, 0, 24);
  cv::add(g, noise, g);
  return g;
}

// The longer side becomes 480 and the other follows the aspect ratio, also upwards: 64 x 48 grows
// to 480 x 360. The short side is rounded, not cut: 333 * 480 / 1001 = 159.7 gives 160.
TEST(HdrSteps, WorkSizes) {
  const struct {
    int w, h, sw, sh;
  } cases[] = {{5760, 2880, 480, 240}, {1920, 1080, 480, 270}, {3000, 4000, 360, 480},
               {480, 240, 480, 240},   {64, 48, 480, 360},     {1001, 333, 480, 160}};
  for (const auto& c : cases) {
    const cv::Size s = rir::singleImageHdrBase::WorkSize(c.w, c.h);
    EXPECT_EQ(s, cv::Size(c.sw, c.sh)) << c.w << " x " << c.h;
  }
}

TEST(HdrSteps, BaseInitBuffersAndWeightTables) {
  HdrCpuProbe hdr(1);
  // The qualified call names the base set-up, so the test covers the buffers and tables that all
  // back ends share. 480 x 240 is its own work size, hence the sizes expected below.
  hdr.singleImageHdrBase::init(480, 240);
  ASSERT_EQ(hdr.grayLevels_.size(), 3u);
  ASSERT_EQ(hdr.fuseWeights_.size(), 3u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(hdr.grayLevels_[i].size(), cv::Size(480, 240));
    EXPECT_EQ(hdr.grayLevels_[i].type(), CV_8UC1);
    EXPECT_EQ(hdr.fuseWeights_[i].size(), cv::Size(480, 240));
    EXPECT_EQ(hdr.fuseWeights_[i].type(), CV_32FC1);
  }
  EXPECT_EQ(hdr.enhancedLum_.size(), cv::Size(480, 240));
  EXPECT_EQ(hdr.skinConf_.size(), cv::Size(480, 240));
  // Spot values: entry 0 lies 0.5 from mid-grey, exp(-0.25 / 0.18) = 0.2494; entry 128 is only
  // 0.002 away, so its weight is almost 1.
  EXPECT_NEAR(hdr.wellExposedLuts_[0][0], 0.2494, 1e-4);
  EXPECT_NEAR(hdr.wellExposedLuts_[1][128], 0.99997, 1e-5);
  for (int i = 0; i < 256; i++) {
    const double d = i / 255.0 - 0.5;
    // Level 0 has the wider bell (0.18 against 0.125 as divisor), so it keeps more weight at the
    // extremes: 0.249 against 0.135 at entry 0.
    EXPECT_NEAR(hdr.wellExposedLuts_[0][i], std::exp(-d * d / 0.18), 1e-6) << i;
    EXPECT_NEAR(hdr.wellExposedLuts_[1][i], std::exp(-8 * d * d), 1e-6) << i;
    EXPECT_EQ(hdr.wellExposedLuts_[2][i], hdr.wellExposedLuts_[1][i]);
  }
  // A second set-up of the same size keeps the buffers.
  const uchar* before = hdr.enhancedLum_.data;
  hdr.singleImageHdrBase::init(480, 240);
  // An equal data pointer shows that the Mat was not reallocated; equal sizes alone would not.
  EXPECT_EQ(hdr.enhancedLum_.data, before);
}

// With a mean of 0 the curve is a straight line capped at 255: slope 4 for normal, which reaches
// the cap at 64, and slope 2 for soft, which reaches it at 128.
TEST(HdrSteps, BlackImageCurves) {
  const auto normal = rir::singleImageHdrBase::BrightenCurve(0.0f, rir::kEffectNormal);
  const auto soft = rir::singleImageHdrBase::BrightenCurve(0.0f, rir::kEffectSoft);
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(normal[i], std::min(4 * i, 255)) << i;
    EXPECT_EQ(soft[i], std::min(2 * i, 255)) << i;
  }
  // An ordinary mean: the curve follows the arctangent once the step limit
  // no longer holds it back, and never falls.
  const auto mid = rir::singleImageHdrBase::BrightenCurve(100.0f, rir::kEffectNormal);
  // For a mean of 100, k = -0.99 + 10 = 9.01, and entry 200 comes to about 232. The tolerance of
  // one level accepts rounding as well as truncation.
  const double k = (1.0 - 100.0) / 100.0 + 10.0;
  EXPECT_NEAR(mid[200], std::atan(200.0 / 255.0 * k) * 255.0 / (M_PI / 2.0), 1.0);
  for (int i = 1; i < 256; i++) EXPECT_GE(mid[i], mid[i - 1]);
}

TEST(HdrSteps, SecondVersionTables) {
  HdrCpuProbe hdr(2);
  hdr.initV2Tables();
  ASSERT_EQ(hdr.brightenLut_.size(), 256u);
  // The table is a square root curve lifted by 20. Entry 16 is 20 + 2 * 16 = 52, where the root
  // alone would give 84, so the steep start is held back; by entry 64 the root rules, 128 + 20 =
  // 148. The top is capped at 255.
  EXPECT_EQ(hdr.brightenLut_[0], 20);
  EXPECT_EQ(hdr.brightenLut_[16], 52);
  EXPECT_EQ(hdr.brightenLut_[255], 255);
  EXPECT_EQ(hdr.brightenLut_[64], cvRound(255.0 * std::sqrt(64 / 255.0)) + 20);
  ASSERT_EQ(hdr.channelGainTable_.size(), cv::Size(256, 256));
  // The gain falls linearly with the distance between row and column: 10 apart gives 0.921, equal
  // indices give 1. At 255 apart the formula would be negative, so 0 is expected.
  EXPECT_FLOAT_EQ(hdr.channelGainTable_.at<float>(10, 20), 1.0f - 10.0f / 127.0f);
  EXPECT_FLOAT_EQ(hdr.channelGainTable_.at<float>(20, 20), 1.0f);
  EXPECT_FLOAT_EQ(hdr.channelGainTable_.at<float>(0, 255), 0.0f);
}

TEST(HdrSteps, SkinConfidence) {
  HdrCpuProbe hdr(1);
  // Norms below 40 give 0 whatever the colour; the skin colour gives 1;
  // grey and blue give 0.
  const struct {
    // The first three colours have norms of 37.6, 39 and 39.8, just under the limit of 40. The
    // grey of 200 is far above it, so its 0 comes from the colour and not from darkness.
    cv::Vec4b bgra;
    float conf;
  } cases[] = {{{18, 19, 27, 255}, 0.0f},    {{0, 0, 39, 255}, 0.0f},  {{23, 23, 23, 255}, 0.0f},
               {{101, 107, 152, 255}, 1.0f}, {{200, 200, 200, 255}, 0.0f}, {{250, 40, 40, 255}, 0.0f}};
  // One row with one pixel per case, so the column index is the case index in the checks below.
  cv::Mat img(1, static_cast<int>(std::size(cases)), CV_8UC4);
  for (size_t i = 0; i < std::size(cases); i++) img.at<cv::Vec4b>(0, static_cast<int>(i)) = cases[i].bgra;
  cv::Mat conf;
  hdr.calcSkinConfidence(img, conf);
  ASSERT_EQ(conf.type(), CV_32FC1);
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_FLOAT_EQ(conf.at<float>(0, static_cast<int>(i)), cases[i].conf) << i;
  }
}

// On a flat picture the smoothed base equals the input and there is no detail to amplify, so
// whatever gain the effect level selects must give back exactly 128.
TEST(HdrSteps, UniformGreyThroughDetailBoost) {
  HdrCpuProbe hdr(1);
  for (int level : {rir::kEffectNormal, rir::kEffectSoft}) {
    hdr.effectLevel_ = level;
    const cv::Mat grey(240, 480, CV_8UC1, cv::Scalar(128));
    cv::Mat out;
    hdr.detailBoost(grey, out);
    ASSERT_EQ(out.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(out != 128), 0) << level;
  }
}

TEST(HdrSteps, DetailBoostBaseIsTheGuidedFilter) {
  HdrCpuProbe hdr(1);
  const cv::Mat grey = texturedGray({320, 240});
  cv::Mat out;
  hdr.detailBoost(grey, out);
  cv::Mat unit;
  grey.convertTo(unit, CV_32F, 1.0 / 255.0);
  cv::Mat reference;
  // The picture guides itself, with radius 21 and the regulariser 0.01 meant for values in 0..1,
  // which is why the input is scaled first. The filter averages twice, so padding reaches 2 * 21 =
  // 42 pixels inwards, the margin cut off below.
  cv::ximgproc::guidedFilter(unit, unit, reference, 21, 0.01, CV_32F);
  // Borders differ (the filters pad differently): the interior, two box
  // radii in, must agree.
  const cv::Rect interior(42, 42, grey.cols - 84, grey.rows - 84);
  // detailBoost leaves its base in gfBase_ on the 0..255 scale; dividing brings it to the
  // reference's range. The bound of 1e-4 is then about 0.03 of a grey level.
  cv::Mat base = hdr.gfBase_ / 255.0f;
  const double diff = cv::norm(base(interior), reference(interior), cv::NORM_INF);
  EXPECT_LT(diff, 1e-4);
  // The detail gain then works around that base: the output stays 8-bit
  // and differs from the input.
  EXPECT_GT(cv::norm(out, grey, cv::NORM_L1), 0.0);
}

TEST(HdrSteps, FuseWeightsNormalise) {
  HdrCpuProbe hdr(1);
  hdr.singleImageHdrBase::init(64, 32);
  const cv::Mat g = texturedGray({64, 32});
  g.copyTo(hdr.grayLevels_[0]);
  // The 8-bit sum saturates at 255, so bright parts of the middle level may be clipped; the
  // weights must still add up to 1 there.
  cv::Mat(g + 60).copyTo(hdr.grayLevels_[1]);
  cv::Mat(255 - g).copyTo(hdr.grayLevels_[2]);
  hdr.computeFuseWeights(hdr.grayLevels_, hdr.fuseWeights_);
  const cv::Mat sum = hdr.fuseWeights_[0] + hdr.fuseWeights_[1] + hdr.fuseWeights_[2];
  double lo, hi;
  cv::minMaxLoc(sum, &lo, &hi);
  EXPECT_NEAR(lo, 1.0, 1e-5);
  EXPECT_NEAR(hi, 1.0, 1e-5);
  const int a = hdr.grayLevels_[0].at<uint8_t>(5, 7), b = hdr.grayLevels_[1].at<uint8_t>(5, 7),
            c = hdr.grayLevels_[2].at<uint8_t>(5, 7);
  // Each weight is the level's table entry for its own grey value, divided by the sum of the three
  // entries at that pixel.
  const float t = hdr.wellExposedLuts_[0][a] + hdr.wellExposedLuts_[1][b] + hdr.wellExposedLuts_[2][c];
  EXPECT_FLOAT_EQ(hdr.fuseWeights_[0].at<float>(5, 7), hdr.wellExposedLuts_[0][a] / t);
  // Full skin confidence keeps the brightened levels at 30 % of their weight.
  cv::Mat skin(32, 64, CV_32FC1, cv::Scalar(1.0f));
  // Deep copies, because attenuateSkinWeights changes its argument in place and the untouched
  // weights are needed for the expected values.
  std::vector<cv::Mat> w{hdr.fuseWeights_[0].clone(), hdr.fuseWeights_[1].clone(), hdr.fuseWeights_[2].clone()};
  hdr.attenuateSkinWeights(w, skin);
  const float w0 = hdr.fuseWeights_[0].at<float>(5, 7), w1 = hdr.fuseWeights_[1].at<float>(5, 7),
              w2 = hdr.fuseWeights_[2].at<float>(5, 7);
  // After the cut the weights are normalised again. Three equal weights of 1/3 give t2 = 0.533, so
  // the first rises to 0.625 and the other two fall to 0.1875.
  const float t2 = 0.3f * w1 + w0 + 0.3f * w2;
  EXPECT_FLOAT_EQ(w[1].at<float>(5, 7), 0.3f * w1 / t2);
  EXPECT_FLOAT_EQ(w[0].at<float>(5, 7), w0 / t2);
}

TEST(HdrSteps, FusionWithTheFirstLevelAloneGivesItBack) {
  HdrCpuProbe hdr(1);
  // 270 halves to the odd 135 at once and 360 reaches 45 after three halvings, so the collapse
  // also has to restore odd sizes.
  for (const cv::Size size : {cv::Size(480, 240), cv::Size(360, 480), cv::Size(480, 270)}) {
    hdr.singleImageHdrBase::init(size.width, size.height);
    const cv::Mat g = texturedGray(size);
    g.copyTo(hdr.grayLevels_[0]);
    // The levels with zero weight get contents unlike the first, so any leak from them would show
    // in the result.
    cv::Mat(255 - g).copyTo(hdr.grayLevels_[1]);
    hdr.grayLevels_[2].setTo(77);
    hdr.fuseWeights_[0].setTo(1.0f);
    hdr.fuseWeights_[1].setTo(0.0f);
    hdr.fuseWeights_[2].setTo(0.0f);
    // E is cleared before the call, so the expected picture does not depend on what init or the
    // previous size left in it.
    hdr.enhancedLum_.setTo(0.0f);
    hdr.fuseLevels(hdr.grayLevels_, hdr.fuseWeights_, hdr.enhancedLum_);
    cv::Mat expected;
    g.convertTo(expected, CV_32F);
    EXPECT_LT(cv::norm(hdr.enhancedLum_, expected, cv::NORM_INF), 1e-3) << size;
  }
}

TEST(HdrSteps, FusionAddsTheLevelsInOneOrder) {
  // Three levels with weights of their own: E is the same float image on
  // every run, whichever level's pyramid is done first, and it is the sum
  // of the three levels fused one at a time, in level order.
  HdrCpuProbe hdr(1);
  const cv::Size size(480, 270);
  hdr.singleImageHdrBase::init(size.width, size.height);
  const cv::Mat g = texturedGray(size);
  g.copyTo(hdr.grayLevels_[0]);
  cv::Mat(255 - g).copyTo(hdr.grayLevels_[1]);
  cv::Mat(g / 2 + 60).copyTo(hdr.grayLevels_[2]);
  hdr.computeFuseWeights(hdr.grayLevels_, hdr.fuseWeights_);
  cv::Mat inOrder = cv::Mat::zeros(size, CV_32FC1);
  for (int k = 0; k < 3; k++) {
    // A fresh probe per level gets the same grey levels but only the weights of level k, so its E
    // is that level's contribution alone.
    HdrCpuProbe one(1);
    one.singleImageHdrBase::init(size.width, size.height);
    for (int j = 0; j < 3; j++) {
      hdr.grayLevels_[j].copyTo(one.grayLevels_[j]);
      one.fuseWeights_[j].setTo(0.0f);
    }
    hdr.fuseWeights_[k].copyTo(one.fuseWeights_[k]);
    one.enhancedLum_.setTo(0.0f);
    one.fuseLevels(one.grayLevels_, one.fuseWeights_, one.enhancedLum_);
    // Float addition is not associative, so this sum has to run from level 0 to level 2 for the
    // bytes to match.
    cv::add(inOrder, one.enhancedLum_, inOrder);
  }
  for (int run = 0; run < 20; run++) {
    hdr.enhancedLum_.setTo(0.0f);
    hdr.fuseLevels(hdr.grayLevels_, hdr.fuseWeights_, hdr.enhancedLum_);
    // A bitwise comparison, stricter than any tolerance. It reads each image as one block of
    // floats, so both Mats must be continuous.
    ASSERT_EQ(std::memcmp(hdr.enhancedLum_.data, inOrder.data, inOrder.total() * sizeof(float)), 0)
        << "run " << run;
  }
}

TEST(HdrSteps, NormaliseConstantAndDetailBlend) {
  HdrCpuProbe hdr(1);
  hdr.singleImageHdrBase::init(8, 4);
  hdr.grayLevels_[0].setTo(0);
  // A constant E has a range of 0; with 1 in its place the result is (50 - 50) / 1 = 0.
  hdr.enhancedLum_.setTo(50.0f);
  hdr.normalizeFused(hdr.grayLevels_[0], hdr.enhancedLum_);  // range 1: no division by zero
  EXPECT_EQ(cv::countNonZero(hdr.enhancedLum_ != 0.0f), 0);
  hdr.grayLevels_[0].setTo(255);
  // E has to be filled again because the call above overwrote it with 0. It normalises to 0 once
  // more, so the 255 below can only come from the grey level.
  hdr.enhancedLum_.setTo(50.0f);
  hdr.normalizeFused(hdr.grayLevels_[0], hdr.enhancedLum_);  // bright pixels keep their grey
  EXPECT_FLOAT_EQ(hdr.enhancedLum_.at<float>(1, 1), 255.0f);
  hdr.grayLevels_[2].setTo(100);
  hdr.enhancedLum_.setTo(200.0f);
  hdr.blendDetail(hdr.grayLevels_[2], hdr.enhancedLum_);
  // 30 % of the detail level and 70 % of E: 30 + 140 = 170.
  EXPECT_NEAR(hdr.enhancedLum_.at<float>(2, 3), 100 * 0.3 + 200 * 0.7, 1e-4);
}

TEST(HdrSteps, FromBgraByFormat) {
  HdrCpuProbe hdr(1);
  const cv::Mat bgra(4, 6, CV_8UC4, cv::Scalar(10, 20, 30, 40));
  cv::Mat img = bgra.clone();
  const uchar* data = img.data;
  hdr.pixelFormat_ = rir::kPixelBGRA32;
  hdr.fromBgra(img);
  // BGRA needs no conversion, so the Mat must keep its buffer as well as its values.
  EXPECT_EQ(img.data, data);
  EXPECT_EQ(cv::norm(img, bgra, cv::NORM_INF), 0.0);
  hdr.pixelFormat_ = rir::kPixelBGR24;
  hdr.fromBgra(img);
  EXPECT_EQ(img.type(), CV_8UC3);
  EXPECT_EQ(img.at<cv::Vec3b>(3, 5), cv::Vec3b(10, 20, 30));
  // The previous conversion left img with three channels; fromBgra needs four again.
  img = bgra.clone();
  hdr.pixelFormat_ = rir::kPixelYUV420;
  hdr.fromBgra(img);
  EXPECT_EQ(img.type(), CV_8UC1);
  // I420 stores the chroma planes below the luma in one channel: 4 rows become 4 * 3 / 2 = 6 at
  // the same width.
  EXPECT_EQ(img.size(), cv::Size(6, 6));
}

TEST(HdrSteps, PixelFormatAndSkinSwitch) {
  HdrCpuProbe hdr(1);
  EXPECT_EQ(hdr.setPixelFormat(rir::kPixelRGB24).code, -10);
  EXPECT_EQ(hdr.setPixelFormat(0).message, "unsupport pixel format");
  // A refused format leaves the current one, here the default, in place.
  EXPECT_EQ(hdr.pixelFormat_, rir::kPixelBGR24);
  EXPECT_TRUE(hdr.SetEnableSkin(true).ok());
  EXPECT_TRUE(hdr.enableSkin_);
  ASSERT_TRUE(hdr.init(64, 48).ok());
  EXPECT_TRUE(hdr.setPixelFormat(rir::kPixelYUV420).ok());  // after set-up too
  // Even repeating the value already set is refused once init has run; the pixel format, by
  // contrast, may still change.
  const rir::Status late = hdr.SetEnableSkin(true);
  EXPECT_EQ(late.code, -4);
  EXPECT_EQ(late.message, "SetEnableSkin(bool) should be called before init");
  // The defaults of the GPU slots: success, except the video frame, which
  // says it is not done.
  const rir::GpuMem m;
  EXPECT_TRUE(hdr.init(m, m).ok());
  EXPECT_TRUE(hdr.hdrImage(m, m).ok());
  EXPECT_TRUE(hdr.SetSharedResource({m}, m).ok());
  EXPECT_TRUE(hdr.UpdateSharedResouce(true).ok());
  const rir::Status video = hdr.hdrVideoFrame(m, m);
  EXPECT_EQ(video.code, -3);
  EXPECT_EQ(video.message, "unsupported by this compute type");
}

}  // namespace
