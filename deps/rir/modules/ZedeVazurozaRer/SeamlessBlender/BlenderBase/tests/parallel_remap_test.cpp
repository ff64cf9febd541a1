// The seamless blender's parallel remaps against OpenCV, and its band jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/belt_plan.h"
#include "SeamlessBlender/parallel_remap.h"
#include "maps/row_bands.h"

namespace {

cv::Mat smoothImage(int rows, int cols, unsigned seed) {
  cv::Mat noise(rows / 8 + 2, cols / 8 + 2, CV_32FC1), img;
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 20, 235);
  cv::resize(noise, img, cv::Size(cols, rows), 0, 0, cv::INTER_CUBIC);
  cv::GaussianBlur(img, img, cv::Size(0, 0), 2.0);
  img.convertTo(img, CV_8U);
  return img;
}

// A turned, slightly warped map onto the source; positions on OpenCV's
// 1/32-pixel grid when `grid` is set, whole pixels when `whole` is set.
cv::Mat smoothMap(int rows, int cols, const cv::Size& src, unsigned seed, bool grid, bool whole) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> angle(-0.4f, 0.4f), amp(0.f, 6.f);
  const float a = angle(gen), w = amp(gen);
  cv::Mat map(rows, cols, CV_32FC2);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const float u = static_cast<float>(j) / cols * src.width, v = static_cast<float>(i) / rows * src.height;
      const float cx = src.width * 0.5f, cy = src.height * 0.5f;
      float x = cx + (u - cx) * std::cos(a) - (v - cy) * std::sin(a) + w * std::sin(v * 0.02f);
      float y = cy + (u - cx) * std::sin(a) + (v - cy) * std::cos(a) + w * std::cos(u * 0.03f);
      x = std::clamp(x, 0.5f, src.width - 1.5f);
      y = std::clamp(y, 0.5f, src.height - 1.5f);
      if (grid) {
        x = std::round(x * 32.f) / 32.f;
        y = std::round(y * 32.f) / 32.f;
      }
      if (whole) {
        x = std::round(x);
        y = std::round(y);
      }
      map.at<cv::Vec2f>(i, j) = {x, y};
    }
  return map;
}

cv::Mat openCvRemap(const cv::Mat& src, const cv::Mat& map) {
  cv::Mat out;
  cv::remap(src, out, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

TEST(SeamlessRemap, MatchesOpenCvOnSmoothMaps) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const cv::Mat src = smoothImage(300, 400, seed);
    const cv::Mat map = smoothMap(240, 320, src.size(), seed, true, false);
    cv::Mat ours(240, 320, CV_8UC1, cv::Scalar(0));
    cor::parallelRemap(src, ours, map, 0, 0, 8);
    cv::Mat diff;
    cv::absdiff(ours, openCvRemap(src, map), diff);
    double maxDiff = 0;
    cv::minMaxLoc(diff, nullptr, &maxDiff);
    EXPECT_LE(maxDiff, 1.0) << seed;

    const cv::Mat whole = smoothMap(240, 320, src.size(), seed, false, true);
    cor::parallelRemap(src, ours, whole, 0, 0, 6);
    EXPECT_EQ(cv::norm(ours, openCvRemap(src, whole), cv::NORM_INF), 0.0) << seed;
  }
}

TEST(SeamlessRemap, SmallerMapIsSampledWithColumnsWrapping) {
  const cv::Mat src = smoothImage(200, 260, 9);
  const cv::Mat half = smoothMap(60, 80, src.size(), 9, false, false);
  // The map at the destination's grid, resampled by OpenCV: x wraps (one
  // column of the map's start appended), y clamps.
  cv::Mat padded;
  cv::copyMakeBorder(half, padded, 0, 1, 0, 1, cv::BORDER_WRAP);
  padded.row(padded.rows - 2).copyTo(padded.row(padded.rows - 1));
  cv::Mat at(120, 160, CV_32FC2);
  for (int i = 0; i < at.rows; ++i)
    for (int j = 0; j < at.cols; ++j) at.at<cv::Vec2f>(i, j) = {j * 0.5f, std::min(i * 0.5f, 59.f)};
  cv::Mat full;
  cv::remap(padded, full, at, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);

  cv::Mat viaHalf(120, 160, CV_8UC1, cv::Scalar(0)), viaFull = viaHalf.clone();
  cor::parallelRemap(src, viaHalf, half, 0, 0, 8);
  cor::parallelRemap(src, viaFull, full, 0, 0, 8);
  EXPECT_LE(cv::norm(viaHalf, viaFull, cv::NORM_INF), 1.0);
  EXPECT_GT(cv::countNonZero(viaHalf == viaFull), 160 * 120 * 99 / 100);
  // The last column samples between the map's last and first columns.
  const cv::Vec2f last = half.at<cv::Vec2f>(10, 79), first = half.at<cv::Vec2f>(10, 0);
  const cv::Vec2f mid = full.at<cv::Vec2f>(20, 159);
  EXPECT_NEAR(mid[0], 0.5f * (last[0] + first[0]), 0.05f);
}

TEST(SeamlessRemap, EntriesWithoutSource) {
  const cv::Mat src = smoothImage(50, 60, 4);
  cv::Mat map(4, 4, CV_32FC2, cv::Scalar(10.f, 10.f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  map.at<cv::Vec2f>(0, 0) = {0.f, 0.f};
  map.at<cv::Vec2f>(0, 1) = {0.f, -0.f};
  map.at<cv::Vec2f>(0, 2) = {nan, 5.f};
  const uint8_t fill = 201;
  for (bool withFill : {false, true}) {
    cv::Mat dst(4, 4, CV_8UC1, cv::Scalar(77));
    if (withFill)
      cor::parallelRemapWithFill(src, dst, map, &fill, 0, 0, 6);
    else
      cor::parallelRemap(src, dst, map, 0, 0, 6);
    const int empty = withFill ? fill : 77;
    EXPECT_EQ(dst.at<uint8_t>(0, 0), empty);
    EXPECT_EQ(dst.at<uint8_t>(0, 1), empty);
    // NaN is not "no source": the clamped sampler reads the last column.
    EXPECT_EQ(dst.at<uint8_t>(0, 2), src.at<uint8_t>(5, 59));
    EXPECT_EQ(dst.at<uint8_t>(3, 3), src.at<uint8_t>(10, 10));
  }
}

// The belt plan gives the bytes of the remap it stands for (normalised
// positions, both axes clamped, the fill byte where an entry is exactly
// (0, 0)): on maps over the whole image and past its edges, with entries
// without source, -0, NaN, infinities and positions on the last column and
// row, into lens images that are views of a wider frame, on the calling
// thread and in bands, by its eight-lane road and its scalar twin. A plan
// answers only for the geometry it was built for.
TEST(SeamlessBeltPlan, GivesTheBytesOfTheRemap) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const cv::Mat frame = smoothImage(301, 2 * 397, 9);
  struct Case {
    const char* what;
    cv::Rect lens;  // of the frame
    cv::Size belt;
  } cases[] = {{"whole frame", cv::Rect(0, 0, 794, 301), cv::Size(60, 1080)},
               {"right half", cv::Rect(397, 0, 397, 301), cv::Size(33, 517)},
               {"left half", cv::Rect(0, 0, 397, 301), cv::Size(180, 3)}};
  ThreadPool pool(5, std::string());
  std::mt19937 gen(21);
  std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const cv::Mat lens = frame(c.lens);
    cv::Mat map(c.belt, CV_32FC2);
    for (auto it = map.begin<cv::Vec2f>(); it != map.end<cv::Vec2f>(); ++it)
      *it = cv::Vec2f(unit(gen), unit(gen));
    const cv::Vec2f specials[] = {{0.f, 0.f},  {-0.f, 0.f}, {0.f, -0.f},  {nan, 0.5f},
                                  {0.5f, nan}, {inf, 0.2f}, {-inf, 0.7f}, {1.f, 1.f},
                                  {0.f, 1.f},  {1.f, 0.f},  {0.999999f, 0.999999f},
                                  {1e-9f, 0.f}};
    for (size_t k = 0; k < sizeof(specials) / sizeof(specials[0]); ++k)
      map.at<cv::Vec2f>(static_cast<int>(k % map.rows),
                        static_cast<int>((7 * k) % map.cols)) = specials[k];
    for (int k = 0; k < map.rows * map.cols / 10; ++k)  // a tenth without source
      map.at<cv::Vec2f>(static_cast<int>(gen() % map.rows), static_cast<int>(gen() % map.cols)) =
          cv::Vec2f(0.f, 0.f);
    const uint8_t fill = 3;
    cv::Mat ref(c.belt, CV_8UC1, cv::Scalar(99));
    cor::parallelRemapWithFill(lens, ref, map, &fill, 0, 1, 8);
    cor::BeltPlan plan;
    plan.build(map, lens.cols, lens.rows, lens.step[0]);
    ASSERT_TRUE(plan.ready());
    for (bool vector : {true, false})
      for (int bands : {1, 4}) {
        cv::Mat belt(c.belt, CV_8UC1, cv::Scalar(99));
        ASSERT_TRUE(plan.fits(lens, belt));
        plan.sample(lens, belt, fill, pool, bands, vector);
        EXPECT_EQ(cv::norm(belt, ref, cv::NORM_INF), 0.0) << bands << " bands, vector " << vector;
      }
    EXPECT_FALSE(plan.fits(frame(cv::Rect(0, 0, lens.cols, lens.rows - 1)),
                           cv::Mat(c.belt, CV_8UC1)));
    const cv::Mat copy = lens.clone();
    if (copy.step[0] != lens.step[0]) {
      EXPECT_FALSE(plan.fits(copy, cv::Mat(c.belt, CV_8UC1)));
    }
    EXPECT_FALSE(plan.fits(lens, cv::Mat(c.belt.height, c.belt.width + 1, CV_8UC1)));
  }
}

// A reduced belt plan gives the bytes of the full belt's remap reduced by
// cv::resize's INTER_AREA and cleared where the working map has no source:
// on noise (every remainder of the block sums), with full-belt positions and
// working entries without source, specials and positions on the last column
// and row, on noise positions (each strip of rows reading cells all over the
// lens) and on a smooth turned map (cells in runs along the lens rows, as a
// belt reads them), by reductions of 3, 4 and 5, into lens images that are a
// view of a wider frame or the whole frame (cells on its last byte), on a
// lens so large that the plan's strips take fewer rows, on the
// calling thread, in bands and in bands of rows the caller cuts (across a
// strip), by its eight-lane road and its scalar twin. Sizes that are not a
// whole reduction give no plan.
TEST(SeamlessBeltPlan, ReducedPlanGivesTheAreaReductionOfTheRemap) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  cv::Mat frame(301, 2 * 397, CV_8UC1), large(1000, 2000, CV_8UC1);
  cv::RNG(4).fill(frame, cv::RNG::UNIFORM, 0, 256);
  cv::RNG(5).fill(large, cv::RNG::UNIFORM, 0, 256);
  struct Case {
    const char* what;
    int factor;
    cv::Size working;
    const cv::Mat* frame;
    cv::Rect lens;  // of the frame
    bool smooth;
  } cases[] = {{"noise, right half", 3, cv::Size(20, 360), &frame, cv::Rect(397, 0, 397, 301), false},
               {"noise, whole frame, by 5", 5, cv::Size(13, 61), &frame, cv::Rect(0, 0, 794, 301), false},
               {"smooth, whole frame", 3, cv::Size(60, 120), &frame, cv::Rect(0, 0, 794, 301), true},
               {"smooth, left half, by 4", 4, cv::Size(9, 70), &frame, cv::Rect(0, 0, 397, 301), true},
               // Cells all over a large lens: strips of fewer rows.
               {"noise, large lens", 3, cv::Size(120, 70), &large, cv::Rect(0, 0, 2000, 1000), false}};
  ThreadPool pool(5, std::string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const cv::Mat lens = (*c.frame)(c.lens);
    const cv::Size working = c.working;
    std::mt19937 gen(8);
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    cv::Mat full(c.factor * working.height, c.factor * working.width, CV_32FC2);
    if (c.smooth) {
      // In pixels over the lens and a little past its edges, then normalised.
      const cv::Mat pixels = smoothMap(full.rows, full.cols, lens.size(), 5, false, false);
      for (int i = 0; i < full.rows; ++i)
        for (int j = 0; j < full.cols; ++j) {
          const cv::Vec2f p = pixels.at<cv::Vec2f>(i, j);
          full.at<cv::Vec2f>(i, j) = {(1.1f * p[0] - 0.05f * lens.cols) / lens.cols,
                                      (1.1f * p[1] - 0.05f * lens.rows) / lens.rows};
        }
    } else {
      for (auto it = full.begin<cv::Vec2f>(); it != full.end<cv::Vec2f>(); ++it)
        *it = cv::Vec2f(unit(gen), unit(gen));
    }
    const cv::Vec2f specials[] = {{0.f, 0.f}, {-0.f, 0.f}, {nan, 0.5f}, {1.f, 1.f}, {0.f, 1.f},
                                  {1.f, 0.f}, {0.9999f, 0.9999f}};
    for (size_t k = 0; k < sizeof(specials) / sizeof(specials[0]); ++k)
      full.at<cv::Vec2f>(static_cast<int>(11 * k) % full.rows, static_cast<int>(5 * k) % full.cols) = specials[k];
    for (int k = 0; k < full.rows * full.cols / 10; ++k)  // a tenth without source
      full.at<cv::Vec2f>(static_cast<int>(gen() % full.rows), static_cast<int>(gen() % full.cols)) = cv::Vec2f(0.f, 0.f);
    cv::Mat map(working, CV_32FC2, cv::Scalar::all(0.5));
    cv::Mat none(working, CV_8UC1, cv::Scalar(0));
    for (int k = 0; k < map.rows * map.cols / 10; ++k) {
      const int i = static_cast<int>(gen() % map.rows), j = static_cast<int>(gen() % map.cols);
      map.at<cv::Vec2f>(i, j) = cv::Vec2f(0.f, 0.f);
      none.at<uint8_t>(i, j) = 255;
    }
    const uint8_t fill = 0;
    cv::Mat fullBelt(full.size(), CV_8UC1, cv::Scalar(99)), ref;
    cor::parallelRemapWithFill(lens, fullBelt, full, &fill, 0, 1, 8);
    cv::resize(fullBelt, ref, working, 0, 0, cv::INTER_AREA);
    ref.setTo(0, none);
    cor::BeltPlan plan;
    plan.buildReduced(full, map, c.factor, lens.cols, lens.rows, lens.step[0]);
    ASSERT_TRUE(plan.ready());
    EXPECT_TRUE(plan.reduced());
    const int cut = working.height / 2 + 3;
    for (bool vector : {true, false}) {
      for (int bands : {1, 4}) {
        cv::Mat belt(working, CV_8UC1, cv::Scalar(99));
        ASSERT_TRUE(plan.fits(lens, belt));
        plan.sample(lens, belt, 0, pool, bands, vector);
        EXPECT_EQ(cv::norm(belt, ref, cv::NORM_INF), 0.0) << bands << " bands, vector " << vector;
      }
      cv::Mat belt(working, CV_8UC1, cv::Scalar(99));
      plan.sampleReducedRows(lens, belt, cut, working.height + 5, vector);
      plan.sampleReducedRows(lens, belt, 0, cut, vector);
      EXPECT_EQ(cv::norm(belt, ref, cv::NORM_INF), 0.0) << "rows cut by the caller, vector " << vector;
    }
    EXPECT_FALSE(plan.fits(lens, fullBelt));
    plan.buildReduced(full(cv::Rect(0, 0, full.cols - 1, full.rows)), map, c.factor, lens.cols, lens.rows,
                      lens.step[0]);
    EXPECT_FALSE(plan.ready());
  }
}

TEST(SeamlessBands, CutsOfTheBandSteps) {
  using cor::RowBand;
  using cor::RowSplit;
  auto up = cor::rowBands(RowSplit::Ceiling, 8, 1081);
  ASSERT_EQ(up.size(), 8u);
  EXPECT_EQ(up[0], (RowBand{0, 136}));
  EXPECT_EQ(up[7], (RowBand{952, 1081}));
  auto down = cor::rowBands(RowSplit::Floor, 6, 1080);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(down[k], (RowBand{180 * k, 180 * (k + 1)}));
  down = cor::rowBands(RowSplit::Floor, 6, 1085);
  EXPECT_EQ(down[4], (RowBand{720, 900}));
  EXPECT_EQ(down[5], (RowBand{900, 1085}));
  // Fewer rows than jobs: the floor cut leaves every band but the last empty.
  down = cor::rowBands(RowSplit::Floor, 6, 4);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(down[k].end - down[k].first, 0);
  EXPECT_EQ(down[5], (RowBand{0, 4}));
  up = cor::rowBands(RowSplit::Ceiling, 8, 3);
  EXPECT_EQ(up[2], (RowBand{2, 3}));
  EXPECT_EQ(up[3].end - up[3].first, 0);
}

TEST(SeamlessBands, AFailingBandWaitsForTheOthers) {
  ThreadPool pool(20, std::string());
  std::atomic<bool> thrown{false};
  std::atomic<int> finished{0};
  try {
    cor::runRowBandsOnPool(pool, cor::RowSplit::Floor, 6, 600, [&](int first, int) {
      if (first == 200) {
        thrown = true;
        throw std::runtime_error("band 2");
      }
      while (!thrown) std::this_thread::yield();
      volatile double sink = 0;
      for (int i = 0; i < 2000000; ++i) sink = sink + i * 1e-9;
      ++finished;
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "band 2");
    EXPECT_EQ(finished.load(), 5);
  }
}

}  // namespace
