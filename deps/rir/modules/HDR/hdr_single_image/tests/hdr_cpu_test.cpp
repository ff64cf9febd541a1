// The CPU back end: set-up, the colour rules' closed forms, the pixel
// formats, and an under-exposed scene whose proper exposure is known.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "hdr_test_access.h"
#include "llog_testing/log_capture.h"

namespace {

using rir::HdrCpuProbe;

// A picture with gradients, colour patches and texture (BGR).
cv::Mat testPicture(cv::Size size) {
  cv::Mat img(size, CV_8UC3);
  for (int y = 0; y < size.height; y++) {
    for (int x = 0; x < size.width; x++) {
      img.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(x * 255 / size.width),
                                          static_cast<uint8_t>(y * 255 / size.height),
                                          static_cast<uint8_t>((x + y) * 127 / (size.width + size.height)));
    }
  }
  cv::circle(img, {size.width / 4, size.height / 3}, size.height / 6, cv::Scalar(40, 90, 200), -1);
  cv::rectangle(img, {size.width / 2, size.height / 2}, {size.width - 4, size.height - 4}, cv::Scalar(12, 10, 8), -1);
  return img;
}

// Sets the work images so that the upscaled grey is `grey` and the upscaled
// E is `lum` everywhere, over a full-size picture of one colour.
void uniformState(HdrCpuProbe& hdr, cv::Vec4b colour, uint8_t grey, float lum) {
  ASSERT_TRUE(hdr.init(64, 48).ok());
  hdr.bgraFull_.create(48, 64, CV_8UC4);
  hdr.bgraFull_.setTo(cv::Scalar(colour[0], colour[1], colour[2], colour[3]));
  hdr.grayLevels_[0].setTo(grey);
  hdr.enhancedLum_.setTo(lum);
}

TEST(HdrCpu, InitRefusesEmptySizesAndSizesTheRatios) {
  HdrCpuProbe hdr(1);
  EXPECT_EQ(hdr.init(0, 1080).code, -10);
  EXPECT_EQ(hdr.init(1920, -1).code, -10);
  EXPECT_EQ(hdr.width_, 0);
  ASSERT_TRUE(hdr.init(1920, 1080).ok());
  EXPECT_EQ(hdr.smallWidth_, 480);
  EXPECT_EQ(hdr.smallHeight_, 270);
  // The ratio image exists only for the two-pass form.
  EXPECT_TRUE(hdr.bgraRatio_.empty());
  hdr.bgraFull_.create(1080, 1920, CV_8UC4);
  hdr.calcReflect();
  EXPECT_EQ(hdr.bgraRatio_.size(), cv::Size(1920, 1080));
  EXPECT_EQ(hdr.bgraRatio_.type(), CV_32FC3);
  EXPECT_TRUE(hdr.brightenLut_.empty());  // only the second version builds its tables
  HdrCpuProbe v2(2);
  ASSERT_TRUE(v2.init(1920, 1080).ok());
  EXPECT_EQ(v2.brightenLut_.size(), 256u);
}

TEST(HdrCpu, WorkedPixelInBothVersions) {
  // (10, 20, 30) with grey 20 and E 40.
  const struct {
    int version;
    cv::Vec4b in;
    uint8_t grey;
    float lum;
    cv::Vec4b out;
  } cases[] = {
      {1, {10, 20, 30, 255}, 20, 40.0f, {19, 39, 58, 255}},
      {2, {10, 20, 30, 255}, 20, 40.0f, {19, 38, 56, 255}},
      {1, {0, 0, 0, 7}, 0, 200.0f, {0, 0, 0, 7}},  // black stays black, alpha copied
      // Second version at E 255 over grey 255: the gain is exactly 1.
      {2, {200, 100, 50, 9}, 255, 255.0f, {200, 100, 50, 9}},
      // Gain below 1 with E over 230: rolled off towards 1 by f^2.
      {2, {100, 100, 100, 0}, 250, 240.0f, {99, 99, 99, 0}},
      // Second version: a bright channel keeps the ratios when scaled to 255.
      {2, {60, 110, 240, 1}, 60, 200.0f, {64, 117, 255, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "V" << c.version << " " << c.in);
    HdrCpuProbe hdr(c.version);
    hdr.setPixelFormat(rir::kPixelBGRA32);
    uniformState(hdr, c.in, c.grey, c.lum);
    cv::Mat out;
    cv::Mat& target = hdr.colourTarget(out);
    if (c.version == 1) {
      hdr.calcReflect();
      hdr.applyEnhance(hdr.bgraFull_, target);
    } else {
      hdr.applyEnhanceV2(hdr.bgraFull_, target);
    }
    ASSERT_EQ(out.type(), CV_8UC4);
    EXPECT_EQ(out.at<cv::Vec4b>(17, 33), c.out);
    EXPECT_EQ(cv::norm(out, cv::Mat(out.size(), CV_8UC4, cv::Scalar(c.out[0], c.out[1], c.out[2], c.out[3])),
                       cv::NORM_INF),
              0.0);
  }
}

TEST(HdrCpu, OnePassColourStepGivesTheTwoPassBytes) {
  // On a real picture's analysis, both output channel counts and two effect
  // weights; and the vector row path against its scalar twin on widths that
  // leave a tail.
  const cv::Mat bgr = testPicture({203, 61});
  for (int format : {rir::kPixelBGR24, rir::kPixelBGRA32}) {
    for (float weight : {1.0f, 0.6f}) {
      SCOPED_TRACE(testing::Message() << rir::PixelFormatName(format) << " weight " << weight);
      HdrCpuProbe hdr(1);
      ASSERT_TRUE(hdr.init(bgr.cols, bgr.rows).ok());
      hdr.setPixelFormat(format);
      hdr.effectWeight_ = weight;
      cv::Mat in = bgr;
      if (format == rir::kPixelBGRA32) cv::cvtColor(bgr, in, cv::COLOR_BGR2BGRA);
      cv::Mat fused, twoPass;
      ASSERT_TRUE(hdr.hdrImage(in, fused).ok());
      hdr.calcReflect();
      hdr.applyEnhance(hdr.bgraFull_, hdr.colourTarget(twoPass));
      EXPECT_EQ(cv::norm(fused, twoPass, cv::NORM_INF), 0.0);
      EXPECT_GT(cv::norm(fused, in, cv::NORM_INF), 10.0);
    }
  }
  cv::RNG rng(5);
  for (int cols : {1, 15, 16, 17, 47}) {
    for (int cn : {3, 4}) {
      cv::Mat p(1, cols, CV_8UC4), g(1, cols, CV_8UC1), e(1, cols, CV_32FC1);
      rng.fill(p, cv::RNG::UNIFORM, 0, 256);
      rng.fill(g, cv::RNG::UNIFORM, 0, 256);
      rng.fill(e, cv::RNG::UNIFORM, -5.0, 300.0);
      cv::Mat vec(1, cols, CV_8UC(cn)), ref(1, cols, CV_8UC(cn));
      rir::enhanceRowV1(p.ptr(), g.ptr(), e.ptr<float>(), vec.ptr(), cols, cn, 0.25f, 0.75f);
      rir::enhanceRowV1Scalar(p.ptr(), g.ptr(), e.ptr<float>(), ref.ptr(), 0, cols, cn, 0.25f, 0.75f);
      EXPECT_EQ(cv::norm(vec, ref, cv::NORM_INF), 0.0) << cols << " " << cn;
    }
  }
}

TEST(HdrCpu, DarkGreyClampOfTheSecondVersion) {
  HdrCpuProbe hdr(2);
  ASSERT_TRUE(hdr.init(64, 48).ok());
  // a = 32: w = 1/4, the limit 32 x 1.25 = 40; E 90 comes down to 40, E 10
  // up to 32; a = 64 keeps E.
  const struct {
    uint8_t a;
    float e, out;
  } cases[] = {{32, 90.0f, 40.0f}, {32, 10.0f, 32.0f}, {32, 35.7f, 35.0f}, {64, 90.5f, 90.5f}, {0, 5.0f, 0.0f}};
  for (const auto& c : cases) {
    hdr.grayLevels_[0].setTo(c.a);
    hdr.enhancedLum_.setTo(c.e);
    hdr.clampDarkGray();
    EXPECT_FLOAT_EQ(hdr.enhancedLum_.at<float>(3, 4), c.out) << int(c.a) << " " << c.e;
  }
}

TEST(HdrCpu, EmptyInputInBothVersions) {
  for (int version : {1, 2}) {
    HdrCpuProbe hdr(version);
    ASSERT_TRUE(hdr.init(64, 48).ok());
    cv::Mat out;
    llog_testing::LogCapture log;
    EXPECT_EQ(hdr.hdrImage(cv::Mat(), out).code, -21);
    EXPECT_EQ(llog_testing::occurrences(log.text(), "input empty"), version == 2 ? 1u : 0u) << version;
  }
}

TEST(HdrCpu, PixelFormatsAndBothEntryPoints) {
  const cv::Mat bgr = testPicture({160, 96});
  cv::Mat bgra;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  for (int y = 0; y < bgra.rows; y++) {
    for (int x = 0; x < bgra.cols; x++) bgra.at<cv::Vec4b>(y, x)[3] = static_cast<uint8_t>(x + y);
  }
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  for (int version : {1, 2}) {
    cv::Mat fromBgr;
    for (int format : {rir::kPixelBGR24, rir::kPixelBGRA32, rir::kPixelYUV420}) {
      SCOPED_TRACE(testing::Message() << "V" << version << " " << rir::PixelFormatName(format));
      HdrCpuProbe hdr(version);
      ASSERT_TRUE(hdr.setPixelFormat(format).ok());
      ASSERT_TRUE(hdr.init(160, 96).ok());
      const cv::Mat& in = format == rir::kPixelBGR24 ? bgr : (format == rir::kPixelBGRA32 ? bgra : i420);
      cv::Mat image, video;
      ASSERT_TRUE(hdr.hdrImage(in, image).ok());
      ASSERT_TRUE(hdr.hdrVideoFrame(in, video).ok());
      EXPECT_EQ(cv::norm(image, video, cv::NORM_INF), 0.0);
      EXPECT_EQ(image.size(), in.size());
      EXPECT_EQ(image.type(), in.type());
      if (format == rir::kPixelBGR24) fromBgr = image;
      if (format == rir::kPixelBGRA32) {
        cv::Mat alphaIn, alphaOut, colour;
        cv::extractChannel(bgra, alphaIn, 3);
        cv::extractChannel(image, alphaOut, 3);
        EXPECT_EQ(cv::norm(alphaIn, alphaOut, cv::NORM_INF), 0.0);
        // The colour is what the BGR input gives.
        cv::cvtColor(image, colour, cv::COLOR_BGRA2BGR);
        EXPECT_EQ(cv::norm(colour, fromBgr, cv::NORM_INF), 0.0);
      }
      if (format == rir::kPixelYUV420) {
        // Same picture through the I420 round trip: close to the BGR result.
        cv::Mat back;
        cv::cvtColor(image, back, cv::COLOR_YUV2BGR_I420);
        EXPECT_LT(cv::norm(back, fromBgr, cv::NORM_L1) / back.total() / 3, 6.0);
      }
    }
  }
}

TEST(HdrCpu, SameFrameGivesTheSameBytesEveryRun) {
  // The steps run on several threads; their result must not depend on which
  // thread finishes first. Repeated on one back end and on a fresh one.
  const cv::Mat picture = testPicture({1920, 1080});
  for (int version : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "V" << version);
    cv::Mat first;
    {
      HdrCpuProbe fresh(version);
      ASSERT_TRUE(fresh.init(picture.cols, picture.rows).ok());
      ASSERT_TRUE(fresh.hdrImage(picture, first).ok());
    }
    HdrCpuProbe hdr(version);
    ASSERT_TRUE(hdr.init(picture.cols, picture.rows).ok());
    for (int run = 0; run < 12; run++) {
      cv::Mat out;
      ASSERT_TRUE(hdr.hdrImage(picture, out).ok());
      ASSERT_EQ(out.size(), first.size());
      ASSERT_EQ(out.type(), first.type());
      EXPECT_EQ(cv::norm(out, first, cv::NORM_INF), 0.0) << "run " << run;
    }
  }
}

TEST(HdrCpu, SkinProtectionHoldsBackTheBrightenedLevelsOnSkin) {
  // A dim picture with a skin-coloured patch: with protection on, the patch
  // is found and its original grey keeps more of the fusion weight; away
  // from it the weights are those without protection.
  cv::Mat bgr(96, 160, CV_8UC3, cv::Scalar(30, 30, 30));
  const cv::Rect patch(40, 24, 48, 48);
  bgr(patch).setTo(cv::Scalar(101, 107, 152));
  float w0[2] = {}, w1[2] = {}, away[2] = {};
  cv::Mat out[2];
  for (int skin : {0, 1}) {
    HdrCpuProbe hdr(1);
    ASSERT_TRUE(hdr.SetEnableSkin(skin == 1).ok());
    ASSERT_TRUE(hdr.init(bgr.cols, bgr.rows).ok());
    ASSERT_TRUE(hdr.hdrImage(bgr, out[skin]).ok());
    // The work size is 3 times the picture.
    const cv::Point centre(64 * 3, 48 * 3);
    w0[skin] = hdr.fuseWeights_[0].at<float>(centre);
    w1[skin] = hdr.fuseWeights_[1].at<float>(centre);
    away[skin] = hdr.fuseWeights_[1].at<float>(5, 5);
    if (skin == 1) {
      EXPECT_FLOAT_EQ(hdr.skinConf_.at<float>(centre), 1.0f);
      EXPECT_FLOAT_EQ(hdr.skinConf_.at<float>(5, 5), 0.0f);
    }
  }
  EXPECT_GT(w0[1], w0[0]);
  EXPECT_LT(w1[1], w1[0]);
  EXPECT_FLOAT_EQ(away[1], away[0]);
  EXPECT_GT(cv::norm(out[0], out[1], cv::NORM_INF), 0.0);
}

// sRGB encoding of linear light in [0, 1].
double srgb(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// A scene in linear light: a dim room lit from one side, coloured objects,
// a textured wall and a lamp far above white.
cv::Mat linearScene(cv::Size size) {
  cv::Mat lin(size, CV_32FC3);
  cv::RNG rng(7);
  for (int y = 0; y < size.height; y++) {
    for (int x = 0; x < size.width; x++) {
      const float light = 0.03f + 0.5f * static_cast<float>(x) / static_cast<float>(size.width);
      const float texture = 1.0f + 0.15f * std::sin(x * 0.3f) * std::sin(y * 0.23f);
      lin.at<cv::Vec3f>(y, x) = cv::Vec3f(0.6f, 0.7f, 0.8f) * (light * texture);
    }
  }
  cv::circle(lin, {size.width / 5, size.height / 2}, size.height / 6, cv::Scalar(0.02, 0.05, 0.12), -1);
  cv::rectangle(lin, {size.width / 3, size.height / 6}, {size.width / 2, size.height / 2},
                cv::Scalar(0.25, 0.08, 0.04), -1);
  cv::rectangle(lin, {size.width * 3 / 5, size.height * 2 / 3}, {size.width * 4 / 5, size.height - 8},
                cv::Scalar(0.09, 0.18, 0.06), -1);
  cv::circle(lin, {size.width * 7 / 8, size.height / 5}, size.height / 10, cv::Scalar(8, 8, 8), -1);  // lamp
  return lin;
}

cv::Mat exposed(const cv::Mat& lin, double gain) {
  cv::Mat out(lin.size(), CV_8UC3);
  for (int y = 0; y < lin.rows; y++) {
    for (int x = 0; x < lin.cols; x++) {
      const cv::Vec3f v = lin.at<cv::Vec3f>(y, x);
      for (int c = 0; c < 3; c++) out.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(255.0 * srgb(v[c] * gain));
    }
  }
  return out;
}

TEST(HdrCpu, UnderExposedSceneComesOutCloserToTheProperExposure) {
  const cv::Mat lin = linearScene({480, 320});
  const cv::Mat proper = exposed(lin, 1.0);
  const cv::Mat under = exposed(lin, 0.25);  // 2 EV below
  cv::Mat properGrey, underGrey;
  cv::cvtColor(proper, properGrey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(under, underGrey, cv::COLOR_BGR2GRAY);
  const cv::Mat shadows = (properGrey < 100) & (underGrey > 0);
  const cv::Mat lamp = underGrey == 255;
  ASSERT_GT(cv::countNonZero(shadows), 10000);
  ASSERT_GT(cv::countNonZero(lamp), 500);
  const double psnrIn = cv::PSNR(under, proper);
  for (int version : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "V" << version);
    HdrCpuProbe hdr(version);
    ASSERT_TRUE(hdr.init(under.cols, under.rows).ok());
    cv::Mat out;
    ASSERT_TRUE(hdr.hdrImage(under, out).ok());
    const double psnrOut = cv::PSNR(out, proper);
    cv::Mat outGrey;
    cv::cvtColor(out, outGrey, cv::COLOR_BGR2GRAY);
    const double shadowOut = cv::mean(outGrey, shadows)[0];
    const double shadowInGrey = cv::mean(underGrey, shadows)[0];
    // Measured: V1 13.1 -> 18.0 dB with the shadows 34.8 -> 60.8, V2 13.1 ->
    // 19.2 dB with the shadows 34.8 -> 45.3 (the second version brightens
    // less). Asked: 3 dB closer to the proper exposure, the shadows 20 (V1)
    // or 8 (V2) levels brighter, the lamp within 3 levels of white.
    const double shadowRise = version == 1 ? 20.0 : 8.0;
    EXPECT_GT(psnrOut, psnrIn + 3.0) << psnrIn << " -> " << psnrOut;
    EXPECT_GT(shadowOut, shadowInGrey + shadowRise) << shadowInGrey << " -> " << shadowOut;
    EXPECT_GE(cv::mean(outGrey, lamp)[0], 252.0);
    double lampMin;
    cv::minMaxLoc(outGrey, &lampMin, nullptr, nullptr, nullptr, lamp);
    EXPECT_GE(lampMin, 252.0);
  }
}

}  // namespace
