// Gyro samples: parsing, cursor, seeking, repeating, dumping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "test_util.h"

using namespace extra_info;

namespace {

// Closed-form samples: rate = (sin t, cos t, 0.5), gravity along -z.
std::vector<uint8_t> Analytic(int n, int64_t t0, int64_t step) {
  // The result is the plain gyro block format: samples of 56 bytes back to back, with no header or
  // count.
  std::vector<uint8_t> out;
  for (int i = 0; i < n; ++i) {
    GyroSample s;
    s.timestamp = t0 + i * step;
    // Timestamps are divided by 1000 before they enter the sine and cosine, so timestamp 110 gives
    // sin(0.11).
    const double t = s.timestamp / 1000.0;
    s.accel[2] = -1.0;
    s.gyro[0] = std::sin(t);
    s.gyro[1] = std::cos(t);
    s.gyro[2] = 0.5;
    auto* p = reinterpret_cast<uint8_t*>(&s);
    // Copies the sample's memory as it is. This relies on the first 56 bytes of GyroSample being
    // the stored record: an 8-byte timestamp and six doubles.
    out.insert(out.end(), p, p + 56);
  }
  return out;
}

}  // namespace

TEST(GyroDataParser, WholeSamplesOnly) {
  GyroDataParser p;
  std::vector<uint8_t> b = Analytic(2, 100, 10);
  ASSERT_TRUE(p.Parse(b));
  EXPECT_EQ(p.Count(), 2u);
  // Two samples need 112 bytes; the 8 left over are an incomplete third sample, which is dropped
  // without making Parse fail.
  b.resize(120);
  GyroDataParser q;
  ASSERT_TRUE(q.Parse(b));
  EXPECT_EQ(q.Count(), 2u);
  GyroSample s;
  ASSERT_TRUE(q.Next(s));
  EXPECT_EQ(s.timestamp, 100);
  ASSERT_TRUE(q.Next(s));
  EXPECT_EQ(s.timestamp, 110);
  EXPECT_DOUBLE_EQ(s.gyro[0], std::sin(0.11));
  EXPECT_FALSE(q.Next(s));
  // A failed Next does not disturb the current time, which remains that of the last sample read.
  EXPECT_EQ(q.CurrentTime(), 110);
}

TEST(GyroDataParser, TimeOffset) {
  // An offset of 0 means "not given": the parser then takes the timestamp of the first sample,
  // 1234. A given offset is kept.
  GyroDataParser zero(0), given(5000);
  ASSERT_TRUE(zero.Parse(Analytic(3, 1234, 5)));
  ASSERT_TRUE(given.Parse(Analytic(3, 1234, 5)));
  EXPECT_EQ(zero.TimeOffset(), 1234);
  EXPECT_EQ(given.TimeOffset(), 5000);
  // Plain samples carry no data type, which shows as -1.
  EXPECT_EQ(zero.DataType(), -1);
}

TEST(GyroDataParser, Seeking) {
  GyroDataParser p;
  ASSERT_TRUE(p.Parse(Analytic(5, 1000, 10)));
  EXPECT_TRUE(p.SeekToIndex(4));
  EXPECT_FALSE(p.SeekToIndex(5));
  EXPECT_TRUE(p.SeekToIndex(0));
  EXPECT_TRUE(p.SeekToTime(1040));
  EXPECT_EQ(p.Cursor(), 4);
  // SeekToTime goes to the first sample at or after the time: 1015 lands on 1020, index 2. Past
  // the last sample it fails and leaves the cursor where it was.
  EXPECT_FALSE(p.SeekToTime(1041));
  EXPECT_EQ(p.Cursor(), 4);
  EXPECT_TRUE(p.SeekToTime(1015));
  EXPECT_EQ(p.Cursor(), 2);
  EXPECT_TRUE(p.SeekToTime(0));
  EXPECT_EQ(p.Cursor(), 0);
  // Seeking alone does not set the current time: the cursor is on the sample at 1000, yet no Next
  // has read it.
  EXPECT_EQ(p.CurrentTime(), 0);
  GyroDataParser empty;
  EXPECT_FALSE(empty.SeekToTime(0));
  EXPECT_FALSE(empty.SeekToIndex(0));
}

TEST(GyroDataParser, RepeatTo) {
  GyroDataParser p;
  ASSERT_TRUE(p.Parse(Analytic(3, 1000, 10)));
  // Copies are shifted by last minus first plus 3, here 20 + 3 = 23. The first copy is 1023, 1033,
  // 1043, and the seventh sample starts the second copy at 1000 + 46 = 1046, which is also the
  // return value.
  EXPECT_EQ(p.RepeatTo(7), 1046);
  std::vector<int64_t> ts;
  GyroSample s;
  while (p.Next(s)) ts.push_back(s.timestamp);
  EXPECT_EQ(ts, (std::vector<int64_t>{1000, 1010, 1020, 1023, 1033, 1043, 1046}));
  GyroDataParser five;
  auto b = Analytic(5, 7, 1);
  ASSERT_TRUE(five.Parse(b));
  // A count below the present one cuts the block to its first samples, 2 * 56 = 112 bytes. The
  // return value is 7 here although the last sample kept has timestamp 8.
  EXPECT_EQ(five.RepeatTo(2), 7);
  EXPECT_EQ(five.Samples(), std::vector<uint8_t>(b.begin(), b.begin() + 112));
}

// Timestamps at the ends of the range: each shifted copy is clamped, never
// wrapped.
TEST(GyroDataParser, RepeatToOnExtremeTimestamps) {
  constexpr int64_t kMax = INT64_MAX;
  constexpr int64_t kMin = INT64_MIN;
  // The input timestamps, the requested count, the return value and the timestamps expected
  // afterwards. The first input differs from case to case, so it serves as the label in failure
  // messages.
  struct Case {
    std::vector<int64_t> in;
    uint64_t n;
    int64_t returned;
    std::vector<int64_t> out;
  };
  const Case cases[] = {
      // period 8: the copies run past the top
      {{kMax - 5, kMax}, 5, kMax, {kMax - 5, kMax, kMax, kMax, kMax}},
      // period beyond 64 bits, computed exactly: MIN + (2^64 + 2) = 2^63 + 2
      {{kMin, kMax}, 3, kMax, {kMin, kMax, kMax}},
      // falling timestamps: a negative period runs past the bottom
      {{0, kMin}, 5, kMin, {0, kMin, kMin + 3, kMin, kMin}},
      // a single sample: period 3
      {{kMax - 4}, 3, kMax, {kMax - 4, kMax - 1, kMax}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block;
    for (int64_t t : c.in) {
      GyroSample s;
      s.timestamp = t;
      auto* p = reinterpret_cast<uint8_t*>(&s);
      block.insert(block.end(), p, p + 56);
    }
    GyroDataParser p;
    ASSERT_TRUE(p.Parse(block));
    EXPECT_EQ(p.RepeatTo(c.n), c.returned) << c.in.front();
    std::vector<int64_t> ts;
    GyroSample s;
    while (p.Next(s)) ts.push_back(s.timestamp);
    EXPECT_EQ(ts, c.out) << c.in.front();
  }
  GyroDataParser p;
  ASSERT_TRUE(p.Parse(Analytic(2, 0, 1)));
  // The byte count for that many samples exceeds what a vector can hold. The exception must come
  // before the stored samples are touched, so both are still there.
  EXPECT_THROW(p.RepeatTo(UINT64_MAX / 2), std::length_error);
  EXPECT_EQ(p.Count(), 2u);
}

TEST(GyroDataParser, WrappedBlockThroughSerializer) {
  auto pb = std::make_shared<CppPbSerializer>();
  std::string wrapped;
  auto samples = Analytic(4, 0, 5);
  ASSERT_TRUE(pb->SerializeGyroData(samples, 1000, 2, wrapped));
  GyroDataParser p(std::static_pointer_cast<GyroDataSerializer>(pb));
  ASSERT_TRUE(p.Parse(std::vector<uint8_t>(wrapped.begin(), wrapped.end())));
  EXPECT_EQ(p.Count(), 4u);
  // The offset and type come from the wrapping message. The first sample has timestamp 0, so 1000
  // cannot have been taken from the samples.
  EXPECT_EQ(p.TimeOffset(), 1000);
  EXPECT_EQ(p.DataType(), 2);
  EXPECT_EQ(p.Samples(), samples);
  // A failed Parse keeps the four samples of the earlier successful one.
  EXPECT_FALSE(p.Parse({0x0A, 0x7F}));
  EXPECT_EQ(p.Count(), 4u);
}

TEST(GyroDataParser, DumpAndPrint) {
  GyroSample s;
  s.timestamp = 1000;
  s.accel[0] = 0.5;
  s.gyro[2] = 1;
  std::vector<uint8_t> b(reinterpret_cast<uint8_t*>(&s), reinterpret_cast<uint8_t*>(&s) + 56);
  const std::string path = eit_test::TempPath("gyro.txt");
  ASSERT_TRUE(DumpGyroSamples(b, path));
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  // Timestamp, three accel and three gyro values are joined by underscores. The dump ends each
  // sample with a newline, the stream operator below does not.
  EXPECT_EQ(text.str(), "1000_0.5_0_0_0_0_1\n");
  std::ostringstream os;
  os << s;
  EXPECT_EQ(os.str(), "1000_0.5_0_0_0_0_1");
}
