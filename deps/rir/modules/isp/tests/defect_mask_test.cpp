/*
 * Checks the finding and repairing of single bad photosites in a Bayer mosaic, where detection
 * writes a mask and correction reads it. Known outliers are put into a smooth synthetic scene, so
 * the expected mask and plausible repaired values can be worked out by hand. Correction by mask
 * must then give the same image as the form that takes a strength instead. A noise image covers
 * the border and the thread counts, and the remaining cases check that refused input leaves images
 * and outputs as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "isp/defect_pixel_correction.h"
#include "raw_fixtures.h"

namespace rir::isp {
namespace {

// A smooth colour scene, steep enough that no clean photosite stands out.
cv::Mat smoothMosaic(const testing_raw::Pattern& p, cv::Size size = {96, 80}) {
  cv::Mat bgr(size, CV_16UC3);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // At the default 96 x 80 size the values stay between 8000 and 37110, which fits 16 bits and
      // leaves the injected 65000, 50 and 300 clearly outside the scene.
      bgr.at<cv::Vec3w>(y, x) = cv::Vec3w(static_cast<uint16_t>(8000 + 300 * x),
                                          static_cast<uint16_t>(12000 + 250 * y),
                                          static_cast<uint16_t>(30000 - 120 * x + 90 * y));
    }
  }
  return testing_raw::sampleBayer(bgr, p);
}

struct Defect {
  cv::Point at;
  uint16_t value;
  uint8_t mark;
};
// cv::Point is (x, y), so the first entry is column 20, row 17. The points lie far apart and off
// the border, so no defect serves as a near neighbour of another.
const Defect kDefects[] = {{{20, 17}, 65000, 1}, {{51, 40}, 50, 2}, {{70, 61}, 300, 2}};

cv::Mat withDefects(const cv::Mat& clean) {
  cv::Mat raw = clean.clone();
  for (const Defect& d : kDefects) raw.at<uint16_t>(d.at) = d.value;
  return raw;
}

TEST(IspDefectDetection, MarksExactlyTheInjectedPhotosites) {
  for (const testing_raw::Pattern& p : testing_raw::kPatterns) {
    SCOPED_TRACE(p.rawType);
    const cv::Mat clean = smoothMosaic(p);
    cv::Mat mask;
    ASSERT_EQ(DefectPixelDetection(clean, mask, 3).code, 0);
    ASSERT_EQ(mask.type(), CV_8UC1);
    ASSERT_EQ(mask.size(), clean.size());
    EXPECT_EQ(cv::countNonZero(mask), 0);

    const cv::Mat raw = withDefects(clean);
    const cv::Mat before = raw.clone();
    mask.setTo(cv::Scalar(7));  // stale contents are cleared
    ASSERT_EQ(DefectPixelDetection(raw, mask, 3).code, 0);
    EXPECT_EQ(cv::norm(raw, before, cv::NORM_INF), 0);  // the image is not changed
    cv::Mat expected(raw.size(), CV_8UC1, cv::Scalar(0));
    for (const Defect& d : kDefects) expected.at<uint8_t>(d.at) = d.mark;
    EXPECT_EQ(cv::norm(mask, expected, cv::NORM_INF), 0);
  }
}

TEST(IspDefectMaskCorrection, ChangesOnlyMarkedAndMatchesTheStrengthForm) {
  for (const testing_raw::Pattern& p : testing_raw::kPatterns) {
    SCOPED_TRACE(p.rawType);
    const cv::Mat raw = withDefects(smoothMosaic(p));
    cv::Mat mask;
    ASSERT_EQ(DefectPixelDetection(raw, mask, 3).code, 0);
    cv::Mat byMask = raw.clone(), byStrength = raw.clone();
    ASSERT_EQ(DefectPixelCorrection(byMask, mask).code, 0);
    ASSERT_EQ(DefectPixelCorrection(byStrength, 3).code, 0);
    EXPECT_EQ(cv::norm(byMask, byStrength, cv::NORM_INF), 0);
    // The comparison gives 255 where a pixel differs, so the 3 is the number of entries in
    // kDefects and has to follow that table.
    cv::Mat changed = byMask != raw;
    EXPECT_EQ(cv::countNonZero(changed), 3);
    for (const Defect& d : kDefects) {
      EXPECT_NE(byMask.at<uint16_t>(d.at), d.value);
      // Back near the smooth neighbours: within the scene's local slope.
      const int left = raw.at<uint16_t>(d.at.y, d.at.x - 2), right = raw.at<uint16_t>(d.at.y, d.at.x + 2);
      // Photosites of one colour recur every two columns and rows. The steepest such step is 2 *
      // 300 = 600, in blue across columns, so 700 admits a single neighbour's value as well as a
      // mean.
      EXPECT_NEAR(byMask.at<uint16_t>(d.at), (left + right) / 2, 700);
    }
  }
}

// Noise everywhere and every photosite marked: the most rows read what other
// rows write.
cv::Mat noisy() {
  cv::Mat raw(64, 72, CV_16UC1);
  cv::RNG rng(11);
  rng.fill(raw, cv::RNG::UNIFORM, 0, 65535);
  return raw;
}

TEST(IspDefectMaskCorrection, BorderKeptAndResultIndependentOfThreads) {
  const cv::Mat raw = noisy();
  cv::Mat all(raw.size(), CV_8UC1);
  // The upper bound is exclusive, so the values are 1 to 3 and no photosite is left unmarked.
  cv::randu(all, 1, 4);  // 1 hot, 2 cold, 3 hot (bit 0 first)
  std::vector<cv::Mat> results;
  for (int threads : {1, 8, 3}) {
    // The limit lasts as long as this object. TBB applies the smallest limit alive, so it has to
    // end with each pass, or 8 and 3 would still run as 1.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    cv::Mat out = raw.clone();
    ASSERT_EQ(DefectPixelCorrection(out, all).code, 0);
    results.push_back(out);
  }
  for (const cv::Mat& r : results) EXPECT_EQ(cv::norm(r, results[0], cv::NORM_INF), 0);
  const cv::Mat& out = results[0];
  const cv::Rect inner(2, 2, raw.cols - 4, raw.rows - 4);
  cv::Mat border = (out != raw);
  // Clearing the inner view writes into border itself, which leaves only changes in the outer two
  // rows and columns to be counted.
  border(inner).setTo(0);
  EXPECT_EQ(cv::countNonZero(border), 0);
  EXPECT_GT(cv::countNonZero((out != raw)(inner)), 0);

  // Detection never marks the border, even where it is an outlier.
  cv::Mat flat(20, 20, CV_16UC1, cv::Scalar(1000)), mask;
  flat.at<uint16_t>(0, 5) = 60000;
  flat.at<uint16_t>(19, 1) = 0;
  flat.at<uint16_t>(10, 1) = 60000;
  ASSERT_EQ(DefectPixelDetection(flat, mask, 3).code, 0);
  EXPECT_EQ(cv::countNonZero(mask), 0);
}

TEST(IspDefectMaskCorrection, RefusesMasksThatDoNotFit) {
  const cv::Mat raw = noisy();
  // The masks that are not empty are nonzero throughout, so one accepted by mistake would show as
  // a changed image.
  const cv::Mat wrongMasks[] = {cv::Mat(raw.size(), CV_16UC1, cv::Scalar(1)),
                                cv::Mat(raw.rows - 1, raw.cols, CV_8UC1, cv::Scalar(1)),
                                cv::Mat(raw.rows, raw.cols + 2, CV_8UC1, cv::Scalar(1)),
                                cv::Mat(raw.size(), CV_8UC3, cv::Scalar::all(1)), cv::Mat()};
  for (const cv::Mat& m : wrongMasks) {
    cv::Mat img = raw.clone();
    EXPECT_EQ(DefectPixelCorrection(img, m).code, -10) << m.size() << " " << m.type();
    EXPECT_EQ(cv::norm(img, raw, cv::NORM_INF), 0);
  }
}

TEST(IspDefectMaskCorrection, KindAndTypeRefusals) {
  // The mask fits the 8 x 8 images below, so the refusals come from the image's kind or type.
  cv::Mat mask(8, 8, CV_8UC1, cv::Scalar(1));
  cv::UMat dev(8, 8, CV_16UC1);
  cv::Mat out;
  std::string log;
  testing::internal::CaptureStdout();
  EXPECT_EQ(DefectPixelCorrection(dev, mask).code, -2);
  EXPECT_EQ(DefectPixelDetection(dev, out, 3).code, -2);
  log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("not supported."), std::string::npos);
  EXPECT_TRUE(out.empty());

  cv::Mat wide(8, 16, CV_16UC1, cv::Scalar(5));
  cv::Mat view = wide(cv::Rect(0, 0, 8, 8));  // rows not continuous
  cv::Mat colour(8, 8, CV_16UC3, cv::Scalar::all(5));
  testing::internal::CaptureStdout();
  EXPECT_EQ(DefectPixelCorrection(view, mask).code, -3);
  EXPECT_EQ(DefectPixelCorrection(colour, mask).code, -3);
  EXPECT_EQ(DefectPixelDetection(view, out, 3).code, -3);
  EXPECT_EQ(DefectPixelDetection(cv::Mat(8, 8, CV_8UC1), out, 3).code, -3);
  log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("data type not supported"), std::string::npos);
  EXPECT_TRUE(out.empty());
  // view shares its pixels with wide, so this reads the place a correction would have written to.
  EXPECT_EQ(wide.at<uint16_t>(3, 3), 5);

  // Too small to have an inner area: nothing marked, nothing changed.
  cv::Mat tiny(4, 9, CV_16UC1, cv::Scalar(1000)), tinyMask;
  // Four rows less two of border on each side leave no inner row, so even this outlier is out of
  // reach.
  tiny.at<uint16_t>(2, 4) = 60000;
  EXPECT_EQ(DefectPixelDetection(tiny, tinyMask, 3).code, 0);
  EXPECT_EQ(cv::countNonZero(tinyMask), 0);
  tinyMask.setTo(1);
  EXPECT_EQ(DefectPixelCorrection(tiny, tinyMask).code, 0);
  EXPECT_EQ(tiny.at<uint16_t>(2, 4), 60000);
}

}  // namespace
}  // namespace rir::isp
