// Time lookups of the raw-data objects over memory buffers and over buffers
// read from a camera trailer on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Source/ExtraInfoAsset.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/trailer_fixtures.h"
#include "Stabilization/RawData.h"

namespace {

using namespace orxrender;
using namespace orxrender_test;
using extra_info::MetadataValue;

// The exposure is the time divided by 100, so 1100 carries 11.0 and a test can tell from either
// field which record a lookup returned.
std::vector<RawExposureItem> Exposures(std::vector<int64_t> times) {
  std::vector<RawExposureItem> out;
  for (int64_t t : times) out.push_back({t, static_cast<double>(t) / 100.0});
  return out;
}
std::vector<RawTimelapseItem> Lapses(std::vector<int64_t> times) {
  std::vector<RawTimelapseItem> out;
  for (int64_t t : times) out.push_back({t});
  return out;
}

// The same records as memory buffers and as file-backed buffers of an asset.
class RawDataLookup : public testing::TestWithParam<bool> {
 protected:
  // Both parameter values must give the same answers, so the trailer is written from the very
  // vectors that the memory buffers are built from. The metadata puts the first frame at 1000, the
  // offset the memory objects receive as a literal; changing one without the other splits the two
  // variants.
  void SetUp() override {
    exposure_ = Exposures({1100, 1200, 1300});
    lapse_ = Lapses({5000, 6000, 7000, 8000});
    threeA_ = ThreeARecords(4, 1100, 100);
    path_ = TempPath("lookup.corv");
    TrailerSpec spec;
    spec.metadata = {{"first_frame_timestamp", MetadataValue(int64_t{1000})},
                     {"frame_rate", MetadataValue(int32_t(30))}};
    spec.blocks = {{3, 0, AsBytes(GyroRecords(10, 1000, 5))},
                   {4, 0, AsBytes(exposure_)},
                   {6, 0, AsBytes(lapse_)},
                   {9, 0, AsBytes(threeA_)}};
    WriteTrailerFile(path_, spec);
    asset_ = std::make_unique<ExtraInfoAsset>(path_, kNoNetworkId);
    ASSERT_TRUE(asset_->Parse(ExtraMetadata));
  }
  void TearDown() override { std::remove(path_.c_str()); }

  bool FileBacked() const { return GetParam(); }
  std::shared_ptr<ExposureRawData> Exposure() {
    if (FileBacked()) return asset_->CopyExposureRawData(true);
    return std::make_shared<FixedExposureRawData>(1000, std::make_shared<MemoryBuffer<RawExposureItem>>(exposure_));
  }
  // The rate belongs to the test, so the file variant only borrows the buffer of the asset's
  // object and wraps it in a new one. A failed copy or cast leaves the buffer null instead of
  // dereferencing it.
  std::shared_ptr<TimelapseRawData> Lapse(double rate) {
    std::shared_ptr<RawDataBuffer<RawTimelapseItem>> buffer;
    if (FileBacked()) {
      auto fromFile = std::dynamic_pointer_cast<FixedTimelapseRawData>(asset_->CopyTimelapseRawData(true));
      buffer = fromFile ? fromFile->GetBuffer() : nullptr;
    } else {
      buffer = std::make_shared<MemoryBuffer<RawTimelapseItem>>(lapse_);
    }
    return std::make_shared<FixedTimelapseRawData>(rate, buffer);
  }
  std::shared_ptr<ThreeARawData> ThreeA() {
    // The range {0, 0} stands for the whole table here: the lookups below expect the record at
    // 1400 as well as the earlier three.
    if (FileBacked()) return asset_->CopyThreeARawDataInTimestampRange({0, 0}, true);
    return std::make_shared<FixedThreeARawData>(1000, std::make_shared<MemoryBuffer<RawThreeAItem>>(threeA_));
  }

  std::vector<RawExposureItem> exposure_;
  std::vector<RawTimelapseItem> lapse_;
  std::vector<RawThreeAItem> threeA_;
  std::string path_;
  std::unique_ptr<ExtraInfoAsset> asset_;
};

// A lookup adds the offset 1000 to the time and takes the first record not before the sum, clamped
// to the table. Time 150 becomes 1150 and finds 1200, -500 becomes 500 and finds the first record,
// and 350 becomes 1350, which is past the last exposure (so 1300 is returned) but still before the
// record at 1400.
TEST_P(RawDataLookup, ExposureAndThreeAFindTheFirstRecordAtOrAfterTheTime) {
  auto exposure = Exposure();
  auto threeA = ThreeA();
  ASSERT_NE(exposure, nullptr);
  ASSERT_NE(threeA, nullptr);
  struct Case {
    int64_t time;  // ms from the first frame (offset 1000)
    int64_t exposure;
    int64_t threeA;  // one record more, at 1400
  } cases[] = {{-500, 1100, 1100}, {0, 1100, 1100},  {100, 1100, 1100}, {150, 1200, 1200},
               {200, 1200, 1200},  {300, 1300, 1300}, {350, 1300, 1400}, {5000, 1300, 1400}};
  for (const Case& c : cases) {
    const RawExposureItem e = exposure->GetExposureAt(c.time);
    EXPECT_EQ(e.timestamp, c.exposure) << c.time;
    EXPECT_EQ(e.exposure, static_cast<double>(c.exposure) / 100.0) << c.time;
    RawThreeAItem item;
    ASSERT_TRUE(threeA->GetThreeAAt(c.time, item)) << c.time;
    EXPECT_EQ(RecordTimestamp(item), c.threeA) << c.time;
  }
  EXPECT_EQ(exposure->GetCount(), 3u);
  // Without this check the file variant could pass on data already copied to memory and never try
  // the on-demand reads.
  EXPECT_EQ(threeA->IsFileBacked(), FileBacked());
}

// The frame index is pts * rate / 1000, clamped to the table. At 30.0 the rate used is 30000/1001
// and 0.1 is added before the floor: 33.3 gives 0.998 + 0.1, so index 1 and time 6000. At 25.0 the
// product is rounded instead, so 80 gives 2, and -100 gives -2.5, clamped to 0.
TEST_P(RawDataLookup, TimelapseMapsPresentationTimesToCaptureTimes) {
  struct Case {
    double rate;
    double pts;
    double expected;
    bool logsFix;
  } cases[] = {
      {30.0, 0.0, 5000, false},     // floor(0.1) = 0
      {30.0, 33.3, 6000, false},    // floor(1.098) = 1
      {30.0, 1e6, 8000, false},     // past the last frame
      {1.0, 33.3, 6000, true},      // treated as 30000/1001 fps
      {1.0, 70.0, 7000, true},
      {25.0, 80.0, 7000, false},    // round(2.0)
      {25.0, -100.0, 5000, false},  // before the first frame
  };
  for (const Case& c : cases) {
    auto lapse = Lapse(c.rate);
    // The capture starts after the object is built, so the single line counted for rate 1.0 comes
    // from the conversion and not from the constructor.
    LogLines log;
    const double ts = lapse->SystemTimestampFromVideoPts(c.pts);
    const auto lines = log.Take();
    EXPECT_EQ(ts, c.expected) << c.rate << " " << c.pts;
    const bool logged = !lines.empty() && lines.front() == "I fix frame rate to 30.0";
    EXPECT_EQ(logged, c.logsFix) << c.rate << " " << c.pts;
    if (c.logsFix) {
      EXPECT_EQ(lines.size(), 1u);
    }
  }
  // Back again: index * 1000 / rate, 30.0 standing for 30000/1001.
  auto lapse = Lapse(30.0);
  // The index is that of the first record at or after the time: 6000 gives 1, about 33.37 ms; 6500
  // gives 2; 1e9 is clamped to the last, 3.
  EXPECT_DOUBLE_EQ(lapse->VideoPtsFromSystemTimestamp(6000), 1000.0 / 29.97002997002997);
  EXPECT_DOUBLE_EQ(lapse->VideoPtsFromSystemTimestamp(6500), 2000.0 / 29.97002997002997);
  EXPECT_DOUBLE_EQ(lapse->VideoPtsFromSystemTimestamp(1e9), 3000.0 / 29.97002997002997);
  // In this direction a rate of 1.0 is used as given: 7000 is index 2, hence 2 * 1000 / 1 = 2000.
  EXPECT_DOUBLE_EQ(Lapse(1.0)->VideoPtsFromSystemTimestamp(7000), 2000.0);
  EXPECT_EQ(lapse->GetTimestamps(), (std::vector<int64_t>{5000, 6000, 7000, 8000}));
  EXPECT_EQ(lapse->GetCount(), 4u);
}

TEST_P(RawDataLookup, LookupsFromSeveralThreadsAgree) {
  auto exposure = Exposure();
  auto lapse = Lapse(30.0);
  auto threeA = ThreeA();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Adding k shifts each thread's sequence, so neighbouring threads ask for different records at
  // the same step. Mismatches go to an atomic counter that is judged once, after the joins.
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] {
      for (int i = 0; i < 200; ++i) {
        const int64_t t = (i + k) % 3 * 100 + 100;  // 100, 200 or 300
        if (exposure->GetExposureAt(t).timestamp != 1000 + t) ++wrong;
        RawThreeAItem item;
        if (!threeA->GetThreeAAt(t, item) || RecordTimestamp(item) != 1000 + t) ++wrong;
        if (lapse->SystemTimestampFromVideoPts(33.3 * (i % 4)) != 5000 + 1000 * (i % 4)) ++wrong;
        if (lapse->VideoPtsFromSystemTimestamp(6000) != 1000.0 / 29.97002997002997) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, RawDataLookup, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Memory"; });

TEST(RawData, EmptyBuffersGiveTheDefaults) {
  FixedExposureRawData exposure(0, std::make_shared<MemoryBuffer<RawExposureItem>>(std::vector<RawExposureItem>{}));
  const RawExposureItem e = exposure.GetExposureAt(100);
  EXPECT_EQ(e.timestamp, 0);
  EXPECT_EQ(e.exposure, 0.0);
  FixedThreeARawData threeA(0, std::make_shared<MemoryBuffer<RawThreeAItem>>(std::vector<RawThreeAItem>{}));
  RawThreeAItem item;
  EXPECT_FALSE(threeA.GetThreeAAt(0, item));
  // An empty time-lapse table leaves times unchanged in both directions, so
  // the round trip is the identity.
  FixedTimelapseRawData lapse(30.0, std::make_shared<MemoryBuffer<RawTimelapseItem>>(std::vector<RawTimelapseItem>{}));
  EXPECT_EQ(lapse.SystemTimestampFromVideoPts(123.5), 123.5);
  EXPECT_EQ(lapse.VideoPtsFromSystemTimestamp(123.5), 123.5);
  EXPECT_EQ(lapse.VideoPtsFromSystemTimestamp(lapse.SystemTimestampFromVideoPts(77.0)), 77.0);
}

// The middle pair is n/2 - 1 and n/2, and milliseconds become seconds. Four records give 1000 -
// 500, so 0.5 s; three give 100 - 0, so 0.1 s and not the 300 ms gap after it. With fewer than two
// records there is no spacing and the answer is 1.0.
TEST(RawData, IntervalIsTheSpacingOfTheTwoMiddleRecords) {
  struct Case {
    std::vector<int64_t> times;
    double expected;
  } cases[] = {{{}, 1.0}, {{1000}, 1.0}, {{0, 500, 1000, 1500}, 0.5}, {{0, 100, 400}, 0.1}};
  for (const Case& c : cases) {
    FixedTimelapseRawData lapse(30.0, std::make_shared<MemoryBuffer<RawTimelapseItem>>(Lapses(c.times)));
    EXPECT_DOUBLE_EQ(lapse.GetInterval(), c.expected) << c.times.size();
  }
}

TEST(RawData, FrameRatesThatAreNotPositiveAndFiniteCountAsMissing) {
  for (double rate : {0.0, -24.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    LogLines log;
    FixedTimelapseRawData lapse(rate, std::make_shared<MemoryBuffer<RawTimelapseItem>>(Lapses({0, 1000, 2000})));
    // The log is taken before the first query, so the one warning is tied to construction.
    const auto warnings = Only(log.Take(), 'W');
    EXPECT_EQ(lapse.GetFrameRate(), 30.0) << rate;
    EXPECT_EQ(warnings.size(), 1u) << rate;
    // The replacement 30.0 again works as 30000/1001: 40 ms is 1.199 frames, and with 0.1 added
    // the floor is index 1.
    EXPECT_EQ(lapse.SystemTimestampFromVideoPts(40.0), 1000.0) << rate;
  }
  LogLines log;
  FixedTimelapseRawData fine(24.0, nullptr);
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(fine.GetFrameRate(), 24.0);
}

// A walk consumes the data: afterwards the object has no buffer and a count of 0, and a second
// walk succeeds without calling back.
TEST(RawData, GyroRecordsAreHandedOverOnceInBatches) {
  const auto records = GyroRecords(10, 1000, 5);
  {
    FixedGyroRawData gyro(7, 0, std::make_shared<MemoryBuffer<RawGyroItem>>(records));
    std::vector<uint64_t> counts, indices;
    EXPECT_TRUE(gyro.ForEachBatch(4, [&](const RawGyroItem* items, uint64_t n, uint64_t batch, bool&) {
      counts.push_back(n);
      indices.push_back(batch);
      EXPECT_EQ(items[0].timestamp, records[batch * 4].timestamp);
    }));
    EXPECT_EQ(counts, (std::vector<uint64_t>{4, 4, 2}));
    EXPECT_EQ(indices, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(gyro.GetBuffer(), nullptr);
    EXPECT_EQ(gyro.GetCount(), 0u);
    int calls = 0;
    EXPECT_TRUE(gyro.ForEachBatch(4, [&](const RawGyroItem*, uint64_t, uint64_t, bool&) { ++calls; }));
    EXPECT_EQ(calls, 0);
  }
  {
    FixedGyroRawData gyro(7, 0, std::make_shared<MemoryBuffer<RawGyroItem>>(records));
    std::vector<uint64_t> counts;
    // A batch size of 0 means one batch with all the records.
    EXPECT_TRUE(gyro.ForEachBatch(0, [&](const RawGyroItem*, uint64_t n, uint64_t batch, bool&) {
      counts.push_back(n);
      EXPECT_EQ(batch, 0u);
    }));
    EXPECT_EQ(counts, (std::vector<uint64_t>{10}));
  }
  {
    FixedGyroRawData gyro(7, 0, std::make_shared<MemoryBuffer<RawGyroItem>>(records));
    int calls = 0;
    // The flag takes effect after the callback that sets it, so batch 1 is still delivered: two of
    // four batches are seen, and a stopped walk still returns true.
    EXPECT_TRUE(gyro.ForEachBatch(3, [&](const RawGyroItem*, uint64_t, uint64_t batch, bool& stop) {
      ++calls;
      stop = batch == 1;
    }));
    EXPECT_EQ(calls, 2);
  }
  FixedGyroRawData none(7, 0, nullptr);
  EXPECT_TRUE(none.ForEachBatch(3, [](const RawGyroItem*, uint64_t, uint64_t, bool&) { FAIL(); }));
  EXPECT_EQ(none.GetCount(), 0u);
  EXPECT_EQ(none.GetGyroSourceType(), 0);
}

}  // namespace
