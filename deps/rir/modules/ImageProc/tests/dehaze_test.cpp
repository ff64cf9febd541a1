// The dehaze on a synthetic haze I = J·t + A·(1 - t): a scene J with a dark
// channel near 0, a hazy sky, a constant light A and t from a depth ramp.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include <opencv2/imgproc.hpp>

#include "imageProc/dehaze.h"
#include "imageProc/imageProc.h"
#include "llog_testing/log_capture.h"
#include "six_bands.h"

namespace {

using namespace rir::imageProc;

const cv::Vec3d kLight(228, 234, 240);

struct Haze {
  cv::Mat scene, hazy;
};

// Blocks of colours each with one channel near 0, textured; the top eighth
// is sky (the light, with a little noise); t falls from 0.9 on the left to
// 0.35 on the right.
Haze makeHaze(int rows = 240, int cols = 320) {
  Haze h;
  cv::RNG rng(17);
  h.scene.create(rows, cols, CV_8UC3);
  for (int by = 0; by < rows; by += 8) {
    for (int bx = 0; bx < cols; bx += 8) {
      cv::Vec3b c(rng.uniform(40, 256), rng.uniform(40, 256), rng.uniform(40, 256));
      c[rng.uniform(0, 3)] = static_cast<uint8_t>(rng.uniform(0, 8));
      h.scene(cv::Rect(bx, by, std::min(8, cols - bx), std::min(8, rows - by))).setTo(cv::Scalar(c[0], c[1], c[2]));
    }
  }
  const int sky = rows / 8;
  h.hazy.create(rows, cols, CV_8UC3);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      cv::Vec3b& J = h.scene.at<cv::Vec3b>(y, x);
      cv::Vec3b& I = h.hazy.at<cv::Vec3b>(y, x);
      if (y < sky) {
        for (int c = 0; c < 3; ++c) J[c] = cv::saturate_cast<uint8_t>(kLight[c] + rng.uniform(-3, 4));
        I = J;
        continue;
      }
      const double t = 0.9 - 0.55 * x / (cols - 1);
      for (int c = 0; c < 3; ++c) I[c] = cv::saturate_cast<uint8_t>(J[c] * t + kLight[c] * (1 - t));
    }
  }
  return h;
}

TEST(Dehaze, FindsTheLightAndClearsTheHaze) {
  const Haze h = makeHaze();
  DarkChannelDehazer d;
  cv::Mat out;
  d.run(h.hazy, out, 7, 0.1, 20, 0.001, 0.95f);
  ASSERT_EQ(out.size(), h.hazy.size());
  ASSERT_EQ(out.type(), CV_8UC3);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.light()[c], kLight[c], 4.0) << c;
  EXPECT_EQ(d.light()[3], 0.0);
  const double before = cv::PSNR(h.hazy, h.scene), after = cv::PSNR(out, h.scene);
  // The hazy picture is about 12 dB from the scene, the dehazed one about 29.
  EXPECT_GT(after, 25.0) << before;
  EXPECT_GT(after, before + 12.0);

  // Estimated at half size, the result is close to the full one.
  DarkChannelDehazer half;
  cv::Mat scaled;
  half.runScaled(h.hazy, scaled, 7, 0.1, 20, 0.001, 0.95f, 0.5f);
  EXPECT_EQ(half.width(), 160);
  EXPECT_EQ(half.height(), 120);
  EXPECT_GT(cv::PSNR(scaled, out), 35.0);  // about 44 dB
  EXPECT_GT(cv::PSNR(scaled, h.scene), before + 12.0);
}

TEST(Dehaze, DarkChannelIsTheErosionThenTheChannelMinimum) {
  const Haze h = makeHaze(53, 67);  // a height that is no multiple of 6
  DarkChannelDehazer d;
  for (int r : {0, 2, 7}) {
    d.darkChannel(h.hazy, r);
    cv::Mat eroded;
    cv::erode(h.hazy, eroded, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1)));
    std::vector<cv::Mat> planes;
    cv::split(eroded, planes);
    cv::Mat expected = cv::min(cv::min(planes[0], planes[1]), planes[2]);
    EXPECT_EQ(cv::norm(d.darkChannelImage(), expected, cv::NORM_INF), 0.0) << r;
    EXPECT_EQ(cv::norm(d.channelMinima()[0], planes[0], cv::NORM_INF), 0.0);
    std::vector<cv::Mat> source;
    cv::split(h.hazy, source);
    cv::Mat min;
    minFilter(source[2], min, r);
    EXPECT_EQ(cv::norm(min, planes[2], cv::NORM_INF), 0.0);
  }
}

TEST(Dehaze, AtmosphericLightTakesTheBrightestDarkLevels) {
  // A quarter of the pixels at dark level 255 (white): they alone are the light.
  cv::Mat img(40, 40, CV_8UC3, cv::Scalar(10, 60, 120));
  img(cv::Rect(0, 0, 20, 20)).setTo(cv::Scalar(255, 255, 255));
  DarkChannelDehazer d;
  d.darkChannel(img, 1);
  d.atmosphericLight(img, 0.1);
  EXPECT_EQ(d.light(), cv::Scalar(255, 255, 255, 0));
  // Only the levels above the one at which the 0.1 % share is passed count:
  // one pixel at 220, not the block at 200; black pixels never count.
  cv::Mat one(40, 40, CV_8UC3, cv::Scalar(30, 40, 50));
  one(cv::Rect(10, 10, 10, 10)).setTo(cv::Scalar(200, 205, 210));
  one.at<cv::Vec3b>(5, 5) = cv::Vec3b(220, 230, 240);
  d.darkChannel(one, 0);
  d.atmosphericLight(one, 0.1);
  EXPECT_EQ(d.light(), cv::Scalar(220, 230, 240, 0));
}

TEST(Dehaze, AllBlackStaysBlackWithoutNaN) {
  const cv::Mat black = cv::Mat::zeros(30, 41, CV_8UC3);
  DarkChannelDehazer d;
  cv::Mat out;
  d.run(black, out, 3, 0.1, 5, 0.001, 0.95f);
  EXPECT_EQ(d.light(), cv::Scalar(1, 1, 1, 0));
  EXPECT_TRUE(cv::checkRange(d.transmissionImage()));
  EXPECT_EQ(cv::countNonZero(out.reshape(1)), 0);
  // A channel without light (pure red haze) does not divide by zero either.
  cv::Mat red(30, 41, CV_8UC3, cv::Scalar(0, 0, 200));
  d.run(red, out, 3, 0.1, 5, 0.001, 0.95f);
  EXPECT_TRUE(cv::checkRange(d.transmissionImage()));
}

TEST(Dehaze, CopiesForTinyOmegaAndRefusesOtherTypes) {
  const Haze h = makeHaze(40, 50);
  DarkChannelDehazer d;
  cv::Mat out;
  d.run(h.hazy, out, 3, 0.1, 5, 0.001, 0.0005f);
  EXPECT_EQ(cv::norm(out, h.hazy, cv::NORM_INF), 0.0);
  d.runScaled(h.hazy, out, 3, 0.1, 5, 0.001, -0.0009f, 0.5f);
  EXPECT_EQ(cv::norm(out, h.hazy, cv::NORM_INF), 0.0);
  // The scale is clamped into 0.1..1.2.
  d.runScaled(h.hazy, out, 3, 0.1, 5, 0.001, 0.5f, 0.05f);
  EXPECT_FLOAT_EQ(d.scale(), 0.1f);
  d.runScaled(h.hazy, out, 3, 0.1, 5, 0.001, 0.5f, 2.0f);
  EXPECT_FLOAT_EQ(d.scale(), 1.2f);
  EXPECT_EQ(d.width(), 60);
  // A picture that would shrink to nothing is estimated on one pixel.
  const cv::Mat tiny = h.hazy(cv::Rect(0, 0, 3, 2)).clone();
  d.runScaled(tiny, out, 3, 0.1, 5, 0.001, 0.5f, 0.1f);
  EXPECT_EQ(out.size(), tiny.size());
  EXPECT_EQ(d.width(), 1);

  for (int type : {CV_8UC1, CV_16UC3, CV_8UC4}) {
    cv::Mat other(20, 20, type, cv::Scalar::all(9)), kept(2, 2, CV_8UC1, cv::Scalar(3));
    llog_testing::LogCapture log;
    d.run(other, kept, 3, 0.1, 5, 0.001, 0.5f);
    d.runScaled(other, kept, 3, 0.1, 5, 0.001, 0.5f, 0.5f);
    dehazeEnhance(other, kept, 50, 3, 20, 20);
    EXPECT_EQ(kept.size(), cv::Size(2, 2)) << type;
    EXPECT_EQ(llog_testing::occurrences(log.text(), "the dehaze takes 8-bit BGR images only"), 3u) << type;
  }
}

TEST(Dehaze, AnotherWorkingSizeReallocates) {
  const Haze big = makeHaze(64, 80), small = makeHaze(30, 37);
  DarkChannelDehazer reused, fresh;
  cv::Mat a, b;
  reused.run(big.hazy, a, 3, 0.1, 5, 0.001, 0.8f);
  reused.run(small.hazy, a, 3, 0.1, 5, 0.001, 0.8f);
  fresh.run(small.hazy, b, 3, 0.1, 5, 0.001, 0.8f);
  EXPECT_EQ(reused.darkChannelImage().size(), cv::Size(37, 30));
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

TEST(Dehaze, RecoveryNeverDividesByLessThanT0) {
  const cv::Mat img(12, 13, CV_8UC3, cv::Scalar(100, 150, 250));
  const cv::Mat zero = cv::Mat::zeros(12, 13, CV_32F);
  DarkChannelDehazer d;
  cv::Mat out;
  d.recover(img, zero, cv::Scalar(200, 200, 200), out, 0.3f);
  EXPECT_EQ(out.at<cv::Vec3b>(6, 6), cv::Vec3b(0, 33, 255));  // (100 - 200) / 0.3 + 200 = -133 -> 0, ...
}

TEST(Dehaze, ViewsAndTheCompositeEnhancement) {
  const Haze h = makeHaze(64, 96);
  DarkChannelDehazer d;
  cv::Mat out, view;
  d.run(h.hazy, out, 3, 0.1, 8, 0.001, 0.9f);
  d.lightImage(view);
  EXPECT_EQ(view.size(), h.hazy.size());
  EXPECT_EQ(view.at<cv::Vec3b>(3, 3), cv::Vec3b(cv::saturate_cast<uint8_t>(d.light()[0]),
                                                cv::saturate_cast<uint8_t>(d.light()[1]),
                                                cv::saturate_cast<uint8_t>(d.light()[2])));
  cv::Mat t8, jet, grey;
  d.transmissionImage().convertTo(t8, CV_8U, 255.0);
  cv::applyColorMap(t8, jet, cv::COLORMAP_JET);
  d.transmissionView(view, true);
  EXPECT_EQ(cv::norm(view, jet, cv::NORM_INF), 0.0);
  d.darkChannelView(view, false);
  cv::cvtColor(d.darkChannelImage(), grey, cv::COLOR_GRAY2BGR);
  EXPECT_EQ(cv::norm(view, grey, cv::NORM_INF), 0.0);

  // Everything at zero: an exact copy. Otherwise a picture of the same kind.
  dehazeEnhance(h.hazy, out, 0, 0, 0, 0);
  EXPECT_EQ(cv::norm(out, h.hazy, cv::NORM_INF), 0.0);
  dehazeEnhance(h.hazy, out, 80, 3, 30, 40);
  ASSERT_EQ(out.size(), h.hazy.size());
  EXPECT_GT(cv::PSNR(out, h.scene), cv::PSNR(h.hazy, h.scene));
}

TEST(SixBands, EveryRowOnceEvenWhenAThreadCannotStart) {
  for (int rows : {50, 6, 5, 0}) {
    std::vector<std::atomic<int>> seen(rows);
    int started = 0;
    rir::imageProc::detail::runSixBands(
        rows,
        [&](int begin, int end) {
          for (int y = begin; y < end; ++y) seen[y]++;
        },
        [&](std::function<void()> task) {
          if (++started % 2 == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
          return std::thread(std::move(task));
        });
    EXPECT_EQ(started, 6);
    for (int y = 0; y < rows; ++y) EXPECT_EQ(seen[y].load(), 1) << rows << " " << y;
  }
}

}  // namespace
