// Every histogram form against cv::calcHist of the same grid of samples,
// the band splits, bin counts and shifts, the green walk of a raw, the
// percentile queries and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <tbb/global_control.h>

#include "isp/histogram.h"
#include "isp/white_balance.h"

namespace {

using rir::DngImageParams;
using rir::isp::CurveLut;

// Copies the table into a vector, so that results can be compared as a whole and outlive a reuse
// of the histogram. Here count is the number of entries, one more than the argument of reset.
std::vector<uint32_t> counts(const CurveLut<uint32_t>& h) { return {h.table.get(), h.table.get() + h.count}; }

// The grid (offset, step) of `img` and `mask` sliced into small images.
void sliceGrid(const cv::Mat& img, const cv::Mat& mask, int step, cv::Point offset, cv::Mat& samples,
               cv::Mat& samplesMask) {
  // Lists the visited coordinates first, since their number sets the sample size. With 41 rows,
  // offset 2 and step 3 the rows are 2, 5, ... 38, which makes 13.
  std::vector<int> rows, cols;
  for (int y = offset.y; y < img.rows; y += step) rows.push_back(y);
  for (int x = offset.x; x < img.cols; x += step) cols.push_back(x);
  samples.create(static_cast<int>(rows.size()), static_cast<int>(cols.size()), img.type());
  // A mask of 255 everywhere stands for no mask, so the reference count can pass a mask in every
  // case.
  samplesMask = cv::Mat(samples.size(), CV_8UC1, cv::Scalar(255));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < cols.size(); ++c) {
      // Copying elemSize bytes moves a whole pixel, so one helper serves every depth and channel
      // count used here.
      std::memcpy(samples.ptr(static_cast<int>(r), static_cast<int>(c)), img.ptr(rows[r], cols[c]), img.elemSize());
      if (!mask.empty()) samplesMask.at<uint8_t>(static_cast<int>(r), static_cast<int>(c)) = mask.at<uint8_t>(rows[r], cols[c]);
    }
  }
}

// cv::calcHist with bins of `width` centred on its multiples.
std::vector<uint32_t> reference(const cv::Mat& samples, const cv::Mat& mask, int channel, int bins, float width) {
  cv::Mat hist;
  const int channels[] = {channel};
  const int sizes[] = {bins};
  // The range is half open and starts half a bin below zero. For width 2 the bins are [-1, 1), [1,
  // 3) and so on, so an odd value goes to the upper bin: 1 falls in bin 1 and 4095 in bin 2048.
  const float range[] = {-width / 2, bins * width - width / 2};
  const float* ranges[] = {range};
  cv::Mat in = samples;
  if (samples.depth() == CV_16U) samples.convertTo(in, CV_32F);  // calcHist's 16-bit path wants the same ranges
  cv::calcHist(&in, 1, channels, mask, hist, 1, sizes, ranges, true, false);
  std::vector<uint32_t> out(static_cast<size_t>(bins));
  // calcHist stores its counts as floats. They are exact up to 2^24, far above the number of
  // samples in these images.
  for (int i = 0; i < bins; ++i) out[static_cast<size_t>(i)] = static_cast<uint32_t>(hist.at<float>(i));
  return out;
}

struct GridCase {
  const char* name;
  int type;
  int rows, cols;
  float maxValue, binWidth;
  int step;
  // A cv::Point is x first: {1, 2} starts at column 1 and row 2.
  cv::Point offset;
  int channel;
  int maskKind;  // 0 none, 1 random, 2 all zero
  // In the cases below this equals maxValue / binWidth rounded to nearest, halves up, plus one:
  // 65535 / 2 = 32767.5 gives 32768 + 1 = 32769.
  int expectBins;
};

class HistogramGrid : public ::testing::TestWithParam<GridCase> {};

cv::Mat randomImage(const GridCase& c, uint64_t seed) {
  cv::Mat img(c.rows, c.cols, c.type);
  cv::RNG rng(seed);
  // The upper bound of a uniform fill is exclusive. Integer images add one so that maxValue itself
  // can occur; float images keep the bound, so no sample exceeds maxValue.
  rng.fill(img, cv::RNG::UNIFORM, 0, static_cast<double>(c.maxValue) + (c.type == CV_32FC1 ? 0.0 : 1.0));
  return img;
}

cv::Mat maskFor(const GridCase& c) {
  if (c.maskKind == 0) return {};
  cv::Mat m(c.rows, c.cols, CV_8UC1, cv::Scalar(0));
  if (c.maskKind == 1) {
    cv::RNG rng(7);
    // The fill gives 0 or 1, so a mask value of 1 must select a pixel just as 255 does.
    rng.fill(m, cv::RNG::UNIFORM, 0, 2);
  }
  return m;
}

TEST_P(HistogramGrid, GeneralAndSingleChannelFormsEqualCalcHist) {
  const GridCase c = GetParam();
  const cv::Mat img = randomImage(c, 11);
  const cv::Mat mask = maskFor(c);
  CurveLut<uint32_t> hist;
  rir::Status s;
  // The template argument has to match the image's depth, because a wrong element type is refused
  // with -10.
  switch (img.depth()) {
    case CV_8U: s = rir::isp::MakeHistogram<uint8_t>(img, hist, c.maxValue, c.binWidth, c.step, mask, c.offset, c.channel); break;
    case CV_16U: s = rir::isp::MakeHistogram<uint16_t>(img, hist, c.maxValue, c.binWidth, c.step, mask, c.offset, c.channel); break;
    default: s = rir::isp::MakeHistogram<float>(img, hist, c.maxValue, c.binWidth, c.step, mask, c.offset, c.channel); break;
  }
  ASSERT_EQ(s.code, 0) << c.name;
  ASSERT_EQ(hist.count, c.expectBins) << c.name;
  cv::Mat samples, samplesMask;
  sliceGrid(img, mask, c.step, c.offset, samples, samplesMask);
  const std::vector<uint32_t> want = reference(samples, samplesMask, c.channel, c.expectBins, c.binWidth);
  EXPECT_EQ(counts(hist), want) << c.name;
  // The reference is zero here as well; the direct check keeps this case from resting on calcHist
  // alone.
  if (c.maskKind == 2) {
    for (uint32_t v : counts(hist)) ASSERT_EQ(v, 0u);
  }
  // The form without a channel argument refuses three-channel images, so it is compared on
  // one-channel images only.
  if (img.channels() == 1) {
    CurveLut<uint32_t> single;
    ASSERT_EQ(rir::isp::MakeHistogram(img, single, c.maxValue, c.binWidth, c.step, mask, c.offset).code, 0);
    EXPECT_EQ(counts(single), want) << c.name;
  }
}

// The name of each case becomes part of the test name, so it must be unique and made of letters
// and digits. The rows differ in grid as well as bins: fiveRows visits only rows 0, 2 and 4, while
// rows404 visits 202 rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramGrid,
    ::testing::Values(GridCase{"bins65536", CV_16UC1, 60, 70, 65535, 1, 1, {0, 0}, 0, 0, 65536},
                      GridCase{"bins32769", CV_16UC1, 60, 70, 65535, 2, 2, {1, 0}, 0, 1, 32769},
                      GridCase{"fiveRows", CV_16UC1, 5, 9, 4095, 2, 2, {0, 0}, 0, 0, 2049},
                      GridCase{"rows404", CV_16UC1, 404, 6, 1023, 1, 2, {0, 0}, 0, 0, 1024},
                      GridCase{"offsetStep3", CV_8UC3, 41, 37, 255, 1, 3, {1, 2}, 2, 1, 256},
                      GridCase{"green16u3", CV_16UC3, 33, 35, 65535, 2, 2, {0, 0}, 1, 0, 32769},
                      GridCase{"float", CV_32FC1, 31, 29, 100, 0.5f, 1, {0, 0}, 0, 1, 201},
                      GridCase{"zeroMask", CV_16UC1, 20, 20, 65535, 2, 1, {0, 0}, 0, 2, 32769}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Histogram, BandsGiveTheSameCountsOnAnyNumberOfThreads) {
  cv::Mat img(403, 97, CV_16UC3);
  cv::RNG(13).fill(img, cv::RNG::UNIFORM, 0, 65536);
  std::vector<std::vector<uint32_t>> results;
  for (int threads : {1, 2, 4, 8}) {
    // The limit lasts until the end of the iteration. TBB obeys the lowest limit alive, so one
    // that outlived its turn would hold the later runs at a single thread.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    CurveLut<uint32_t> hist;
    ASSERT_EQ(rir::isp::MakeHistogram<uint16_t>(img, hist, 65535, 2, 2, cv::noArray(), {1, 1}, 2).code, 0);
    results.push_back(counts(hist));
  }
  // Equality has to be exact: counts are integers, so neither the split into bands nor the order
  // of merging may show.
  for (const auto& r : results) EXPECT_EQ(r, results[0]);
}

TEST(Histogram, TopValueFallsInTheLastBin) {
  const cv::Mat img(4, 4, CV_16UC1, cv::Scalar(65535));
  CurveLut<uint32_t> hist;
  ASSERT_EQ(rir::isp::MakeHistogram<uint16_t>(img, hist, 65535, 2, 1).code, 0);
  // 65535 / 2 = 32767.5 rounds up to index 32768, so the table needs 32769 entries; one fewer and
  // the top value would have no bin of its own.
  ASSERT_EQ(hist.count, 32769);
  EXPECT_EQ(hist.table[32768], 16u);
}

TEST(Histogram, BgrFormEqualsCalcHistPerChannel) {
  cv::Mat img(50, 43, CV_16UC3);
  cv::RNG(5).fill(img, cv::RNG::UNIFORM, 0, 4096);
  cv::Mat mask(img.size(), CV_8UC1);
  cv::RNG(6).fill(mask, cv::RNG::UNIFORM, 0, 2);
  CurveLut<uint32_t> hist[3];
  ASSERT_EQ(rir::isp::MakeHistogramBGR(img, hist, 4095, 2, 3, mask).code, 0);
  cv::Mat samples, samplesMask;
  sliceGrid(img, mask, 3, {0, 0}, samples, samplesMask);
  // hist[c] belongs to channel c of the image, and each table has 2049 entries, since 4095 / 2
  // rounds up to 2048.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(counts(hist[c]), reference(samples, samplesMask, c, 2049, 2)) << c;
}

TEST(Histogram, IntegerBinShiftsAndChannels) {
  struct Case {
    uint16_t maxValue;
    int shift, bins;
  };
  // The shift brings the maximum down to the last bin: 65535 >> 3 = 8191 and 16383 >> 1 = 8191
  // both need 8192 bins, while 4095 fits unshifted in 4096.
  const Case cases[] = {{65535, 3, 8192}, {4095, 0, 4096}, {16383, 1, 8192}};
  cv::Mat img(40, 30, CV_16UC1);
  cv::RNG(3).fill(img, cv::RNG::UNIFORM, 0, 65536);
  for (const Case& c : cases) {
    CurveLut<uint32_t> hist;
    ASSERT_EQ(rir::isp::MakeHistogram(img, c.maxValue, hist, 2).code, 0);
    ASSERT_EQ(hist.count, c.bins) << c.maxValue;
    std::vector<uint32_t> want(static_cast<size_t>(c.bins));
    for (int y = 0; y < img.rows; y += 2) {
      for (int x = 0; x < img.cols; x += 2) {
        // The image holds values up to 65535 whatever the maximum, so larger ones must pile up in
        // the last bin. With maximum 16383, 20000 >> 1 = 10000 is counted in bin 8191.
        ++want[std::min<size_t>(img.at<uint16_t>(y, x) >> c.shift, static_cast<size_t>(c.bins - 1))];
      }
    }
    EXPECT_EQ(counts(hist), want) << c.maxValue;
  }
  // A grey three-channel image counts like its one channel.
  cv::Mat grey;
  cv::merge(std::vector<cv::Mat>{img, img, img}, grey);
  CurveLut<uint32_t> one, three;
  ASSERT_EQ(rir::isp::MakeHistogram(img, 4095, one, 1).code, 0);
  ASSERT_EQ(rir::isp::MakeHistogram(grey, 4095, three, 1).code, 0);
  EXPECT_EQ(counts(one), counts(three));
  // Two channels: a zero table and success.
  CurveLut<uint32_t> two;
  ASSERT_EQ(rir::isp::MakeHistogram(cv::Mat(8, 8, CV_16UC2, cv::Scalar(5, 5)), 4095, two, 1).code, 0);
  ASSERT_EQ(two.count, 4096);
  for (uint32_t v : counts(two)) ASSERT_EQ(v, 0u);
  // 8-bit images: 256 bins whatever the maximum.
  CurveLut<uint32_t> bytes;
  ASSERT_EQ(rir::isp::MakeHistogram(cv::Mat(4, 4, CV_8UC1, cv::Scalar(200)), 65535, bytes, 1).code, 0);
  ASSERT_EQ(bytes.count, 256);
  EXPECT_EQ(bytes.table[200], 16u);
  // Refusals leave the table alone.
  CurveLut<uint32_t> kept;
  // reset takes the last index, not the length: reset(2) gives entries 0 to 2, hence the count of
  // 3 after the refusals.
  kept.reset(2);
  kept.table[0] = 9;
  EXPECT_EQ(rir::isp::MakeHistogram(cv::Mat(4, 4, CV_32FC1), 4095, kept, 1).code, -3);
  EXPECT_EQ(rir::isp::MakeHistogram(cv::UMat(4, 4, CV_16UC1), 4095, kept, 1).code, -2);
  EXPECT_EQ(kept.count, 3);
  EXPECT_EQ(kept.table[0], 9u);
}

TEST(Histogram, RawFormBalancesARawAndCountsAColourImage) {
  DngImageParams p;
  p.bayerPattern = 1;
  p.whiteLevel = 4095;
  for (float& b : p.blackLevel) b = 64;
  p.cameraNeutral[0] = 0.5f;
  p.cameraNeutral[2] = 0.7f;
  cv::Mat raw(32, 32, CV_16UC1);
  cv::RNG(9).fill(raw, cv::RNG::UNIFORM, 0, 4096);
  cv::Mat balanced;
  // The expected histogram is made in two explicit steps, balancing and then counting at the white
  // level, and the raw form has to match both together.
  ASSERT_EQ(rir::isp::RawWhiteBalancing(raw, balanced, p).code, 0);
  CurveLut<uint32_t> got, want;
  ASSERT_EQ(rir::isp::MakeHistogram(raw, p, got, 2).code, 0);
  ASSERT_EQ(rir::isp::MakeHistogram(balanced, static_cast<uint16_t>(4095), want, 2).code, 0);
  EXPECT_EQ(counts(got), counts(want));

  cv::Mat bgr(16, 16, CV_16UC3);
  cv::RNG(10).fill(bgr, cv::RNG::UNIFORM, 0, 4096);
  // The black levels and neutral in p have no effect on a three-channel image: the result equals a
  // plain count with the white level as maximum.
  ASSERT_EQ(rir::isp::MakeHistogram(bgr, p, got, 1).code, 0);
  ASSERT_EQ(rir::isp::MakeHistogram(bgr, static_cast<uint16_t>(4095), want, 1).code, 0);
  EXPECT_EQ(counts(got), counts(want));

  // Unlike the integer form above, this refusal does replace the table: the earlier counts in got
  // give way to 4096 zeros.
  EXPECT_EQ(rir::isp::MakeHistogram(cv::Mat(4, 4, CV_8UC1, cv::Scalar(3)), p, got, 1).code, -10);
  ASSERT_EQ(got.count, 4096);
  for (uint32_t v : counts(got)) ASSERT_EQ(v, 0u);
}

TEST(Histogram, RawGreensOfAnRggbRawAtStepFour) {
  DngImageParams p;
  p.bayerPattern = 1;  // RGGB: green at (0, 1) and (1, 0)
  cv::Mat raw(24, 20, CV_16UC1);
  cv::RNG(2).fill(raw, cv::RNG::UNIFORM, 0, 65536);
  // The caller supplies the 4096 counters. Dividing by 16 maps the full 16-bit range onto them,
  // since 65535 / 16 = 4095.
  std::vector<uint32_t> got(4096), want(4096);
  ASSERT_EQ(rir::isp::RawHistogramG(raw, p, got.data(), 4).code, 0);
  for (int y = 0; y < raw.rows; y += 4) {
    // Only the green at (0, 1) of every fourth row and column is counted, never the one on odd
    // rows. Here that is 6 rows by 5 columns, 30 samples.
    for (int x = 1; x < raw.cols; x += 4) ++want[raw.at<uint16_t>(y, x) / 16];
  }
  EXPECT_EQ(got, want);
  // Not a 16-bit raw: refused, the counts untouched.
  std::vector<uint32_t> kept(4096, 7);
  EXPECT_EQ(rir::isp::RawHistogramG(cv::Mat(24, 20, CV_8UC1, cv::Scalar(1)), p, kept.data(), 4).code, -10);
  EXPECT_EQ(kept, std::vector<uint32_t>(4096, 7));
}

TEST(Histogram, Percentiles) {
  CurveLut<uint32_t> h;
  h.reset(1);
  h.table[0] = h.table[1] = 2;
  float achieved = 0;
  // Entry 0 already holds 2 of the 4 counts, so the lower query stops there and reports the share
  // it reached, 0.5.
  EXPECT_EQ(h.LowerPercentile(0.5f, &achieved), 0);
  EXPECT_FLOAT_EQ(achieved, 0.5f);
  h.reset(2);
  h.table[0] = 1;
  h.table[1] = 1;
  h.table[2] = 2;
  // The upper query adds up from the top. Entry 2 alone holds 2 of 4, so asking for 0.25 reaches
  // 0.5; the achieved share can exceed the request.
  EXPECT_EQ(h.UpperPercentile(0.25f, &achieved), 2);
  EXPECT_FLOAT_EQ(achieved, 0.5f);
  EXPECT_EQ(h.LowerPercentile(1.0f), 2);
  EXPECT_EQ(h.UpperPercentile(1.0f), 0);
  for (int i = 0; i < 3; ++i) h.table[i] = 0;
  // With no counts at all the queries answer one step outside the table, -1 from below and 3 from
  // above, and the share is NaN. A caller must check the index before using it.
  EXPECT_EQ(h.LowerPercentile(0.5f, &achieved), -1);
  EXPECT_TRUE(std::isnan(achieved));
  EXPECT_EQ(h.UpperPercentile(0.5f), 3);
}

TEST(Histogram, Refusals) {
  const cv::Mat img(8, 8, CV_16UC1, cv::Scalar(100));
  CurveLut<uint32_t> h;
  EXPECT_EQ(rir::isp::MakeHistogram<uint16_t>(cv::UMat(8, 8, CV_16UC1), h, 4095, 1, 1).code, -3);
  EXPECT_EQ(h.count, 4096);  // reallocated before the checks
  EXPECT_EQ(rir::isp::MakeHistogram<uint16_t>(cv::Mat(), h, 4095, 1, 1).code, -10);
  // A mask must have the image's size and, in the next call, be 8-bit.
  EXPECT_EQ(rir::isp::MakeHistogram<uint16_t>(img, h, 4095, 1, 1, cv::Mat(4, 4, CV_8UC1)).code, -10);
  EXPECT_EQ(rir::isp::MakeHistogram<uint16_t>(img, h, 4095, 1, 1, cv::Mat(8, 8, CV_16UC1)).code, -10);
  // Channel 1 does not exist in a one-channel image. In the next call it does exist, but
  // two-channel images are refused all the same.
  EXPECT_EQ(rir::isp::MakeHistogram<uint16_t>(img, h, 4095, 1, 1, cv::noArray(), {0, 0}, 1).code, -10);
  EXPECT_EQ(rir::isp::MakeHistogram<uint16_t>(cv::Mat(8, 8, CV_16UC2), h, 4095, 1, 1, cv::noArray(), {0, 0}, 1).code,
            -10);
  EXPECT_EQ(rir::isp::MakeHistogram<uint16_t>(cv::Mat(8, 8, CV_8UC1), h, 255, 1, 1).code, -10);  // wrong element
  EXPECT_EQ(rir::isp::MakeHistogram<uint16_t>(img, h, 4095, 0, 1).code, -10);  // no bins
  // A bin width of 0 leaves an empty table, so h no longer has entries to read after this refusal.
  EXPECT_TRUE(h.empty());
  EXPECT_EQ(rir::isp::MakeHistogram<uint16_t>(img, h, 4095, 1, 0).code, -10);  // no step
  EXPECT_EQ(rir::isp::MakeHistogram(cv::Mat(8, 8, CV_16UC3), h, 4095, 1, 1, cv::noArray(), {0, 0}).code, -10);
  CurveLut<uint32_t> three[3];
  EXPECT_EQ(rir::isp::MakeHistogramBGR(img, three, 4095, 1, 1).code, -10);
  // A one-channel image of another depth: a zero table and success.
  ASSERT_EQ(rir::isp::MakeHistogram(cv::Mat(8, 8, CV_16SC1, cv::Scalar(3)), h, 4095, 1, 1, cv::noArray(), {0, 0}).code,
            0);
  for (uint32_t v : counts(h)) ASSERT_EQ(v, 0u);
}

}  // namespace
