// Orientation store, time queries and the serialized buffer.
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gyrostab/batch_lookup.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/orientation.h"

namespace cor::Stabilizer {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;

// Fills the orientation store directly with known turns about z, so that each answer to a time
// query can be worked out by hand from this helper. The tests go on to the limits of the store, to
// single and batch queries, and to the serialized buffer, which is written, read back and damaged
// on purpose. The last ones check that stillness flags go when the store is emptied, and that
// queries stay consistent while another thread feeds samples.
Quaterniond TurnZ(double a) { return Quaterniond(Eigen::AngleAxisd(a, Vector3d::UnitZ())); }

// A stabiliser whose store holds `n` turns about z, one per second.
GyroStabilizer StoreOfTurns(int n, int gyroType = -1) {
  GyroStabilizer g(gyroType, COR_AKF_FILTER, 1);
  // Room for all n entries, so none is pushed out before the test reads them.
  g.SetStoreCapacity(n);
  for (int i = 0; i < n; ++i) {
    OrientedGyroSample r;
    r.sample.timestamp = i;
    // SetOrientationAt stores A * R * B: give it the preimage of the turn.
    Eigen::Matrix3d a;
    a << 0, -1, 0, 0, 0, -1, -1, 0, 0;
    const Eigen::Matrix3d b = Vector3d(1, 1, -1).asDiagonal();
    // A * (A^T * T * B^T) * B gives back T. A and B each have determinant -1, so neither is a
    // rotation alone, but the product here has determinant +1 and can become a quaternion.
    r.orientation = Quaterniond(Eigen::Matrix3d(a.transpose() * TurnZ(i * M_PI / 4).toRotationMatrix() *
                                                b.transpose()));
    EXPECT_EQ(g.SetOrientationAt(r), 0);
  }
  return g;
}

TEST(OrientationStoreTest, CapacityAndDecimation) {
  struct Case {
    int capacity, decimation, calls;
    std::vector<double> kept;
    int callCount;
  };
  // Decimation d keeps one call in d + 1, starting with the first; capacity then drops the oldest.
  // With capacity 2 and decimation 1, seven calls keep 0, 2, 4, 6 and end with 4, 6.
  const std::vector<Case> cases = {
      {3, 0, 5, {2, 3, 4}, 5},
      {50, 2, 7, {0, 3, 6}, 7},
      {2, 1, 7, {4, 6}, 7},
  };
  for (const Case& c : cases) {
    GyroStabilizer g(-1, COR_AKF_FILTER, 1);
    g.SetStoreCapacity(c.capacity);
    g.SetDecimation(c.decimation);
    EXPECT_EQ(g.GetDecimation(), c.decimation);
    for (int i = 0; i < c.calls; ++i) {
      OrientedGyroSample r;
      r.sample.timestamp = i;
      g.SetOrientationAt(r);
    }
    std::vector<Quaterniond> q;
    std::vector<double> t;
    g.CopyStore(q, t);
    EXPECT_EQ(t, c.kept);
    // Counts the calls made, including those that decimation skipped or capacity later dropped.
    EXPECT_EQ(g.GetStoreCallCount(), c.callCount);
    EXPECT_EQ(g.GetOrientationCount(), static_cast<int>(c.kept.size()));
  }
}

TEST(OrientationStoreTest, SingleQueries) {
  GyroStabilizer empty(-1, COR_AKF_FILTER, 1);
  Quaterniond q;
  // An empty store still writes a usable identity and tells of it only by the code 2, whereas the
  // batch query returns -1 and gives no entries.
  EXPECT_EQ(empty.GetQuaternion(q, 1.0), 2);
  EXPECT_TRUE(q.coeffs().isApprox(Quaterniond::Identity().coeffs()));
  std::vector<Quaterniond> many;
  EXPECT_EQ(empty.GetQuaternions({0.0, 1.0}, many), -1);
  EXPECT_TRUE(many.empty());
  EXPECT_EQ(empty.GetFirstTimestamp(), 0.0);
  EXPECT_EQ(empty.GetLastTimestamp(), 0.0);
  EXPECT_EQ(empty.GetBulletDirection(), Vector3d(0, 0, 1));
  EXPECT_EQ(GyroStabilizer::GetVersion(), "V2.0.3");

  GyroStabilizer g = StoreOfTurns(4);  // 0, 45, 90, 135 degrees at t = 0..3
  struct Case {
    double t;
    double degrees;
    int code;
  };
  // Single queries hold the ends instead of extrapolating. Before the record the code is still 0;
  // from the last time on, that time included, it is 3. In between, 2.25 s gives 90 + 0.25 * 45 =
  // 101.25 degrees.
  for (const Case& c : std::vector<Case>{{-5.0, 0.0, 0},
                                         {0.0, 0.0, 0},
                                         {0.5, 22.5, 0},
                                         {2.25, 101.25, 0},
                                         {3.0, 135.0, 3},
                                         {9.0, 135.0, 3}}) {
    EXPECT_EQ(g.GetQuaternion(q, c.t), c.code) << c.t;
    EXPECT_NEAR(q.angularDistance(TurnZ(c.degrees * M_PI / 180)), 0.0, 1e-9) << c.t;
  }
  EXPECT_EQ(g.GetFirstTimestamp(), 0.0);
  EXPECT_EQ(g.GetLastTimestamp(), 3.0);

  // Egret cameras: the matrix carries a -30 degree turn about z on the right.
  GyroStabilizer egret = StoreOfTurns(4, COR_EGRET_GYRO);
  Eigen::Matrix3d m, expected = TurnZ(M_PI / 8).toRotationMatrix();
  EXPECT_EQ(egret.GetRotationMatrix(m, 0.5), 0);
  RotateAboutZDegrees(-30.0, expected);
  EXPECT_TRUE(m.isApprox(expected, 1e-12));
}

TEST(OrientationStoreTest, BatchQueries) {
  GyroStabilizer g = StoreOfTurns(4);  // 45 degrees a second from t = 0 to 3
  std::vector<Quaterniond> out;
  // Before the record: its first interval's motion carried back, at most a
  // twenty-fourth of a second.
  const double most = 45.0 * kFurthestExtrapolation;
  // The first three times all lie past the limit and give the same turn, 45 / 24 = 1.875 degrees
  // back. -0.02 s is within it and gives 45 * 0.02 = 0.9 degrees.
  EXPECT_EQ(g.GetQuaternions({-3.0, -2.0, -1.0, -0.02}, out), 0);
  ASSERT_EQ(out.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i].angularDistance(TurnZ(-most * M_PI / 180)), 0.0, 1e-9) << i;
  EXPECT_NEAR(out[3].angularDistance(TurnZ(-0.9 * M_PI / 180)), 0.0, 1e-9);

  // Every time gets an entry: the last interval interpolated as the others,
  // past the record its motion carried on as far.
  EXPECT_EQ(g.GetQuaternions({0.5, 1.5, 2.5, 2.75, 3.02, 7.0}, out), 0);
  // 2.75 s gives 90 + 0.75 * 45 = 123.75 degrees, and 3.02 s goes 0.9 past the last entry's 135. 7
  // s is held at the limit.
  const std::vector<double> degrees = {22.5, 67.5, 112.5, 123.75, 135.9, 135 + most};
  // Must stop the test on a mismatch, since the loop indexes `degrees` by the size of `out`.
  ASSERT_EQ(out.size(), degrees.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    EXPECT_NEAR(out[i].angularDistance(TurnZ(degrees[i] * M_PI / 180)), 0.0, 1e-9) << i;
}

TEST(StabilizerBufferTest, LayoutAndRoundTrip) {
  GyroStabilizer g = StoreOfTurns(1);
  StabilizerBuffer* b = nullptr;
  // A header of 44 bytes, then 40 per entry: four doubles of quaternion and one of time.
  ASSERT_EQ(g.GetSerializedBuffer(&b), 84);
  const auto* bytes = reinterpret_cast<const unsigned char*>(b);
  double q[4], t;
  // Copied out because offset 44 is not a multiple of 8, so the doubles may not be aligned for a
  // direct read.
  std::memcpy(q, bytes + 44, 32);
  std::memcpy(&t, bytes + 76, 8);
  // The buffer holds x, y, z, w, while Eigen's constructor takes w first.
  EXPECT_EQ(Quaterniond(q[3], q[0], q[1], q[2]).angularDistance(TurnZ(0)), 0.0);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(b->magic, kStabilizerBufferMagic);
  EXPECT_TRUE(GyroStabilizer::CheckSerializedBuffer(&b));
  GyroStabilizer::FreeSerializedBuffer(&b);
  EXPECT_EQ(b, nullptr);

  GyroStabilizer four = StoreOfTurns(4, COR_EGRET_GYRO);
  const int size = four.GetSerializedBuffer(&b);
  ASSERT_EQ(size, 44 + 40 * 4);
  // Built with another gyro type and filter kind than the source, so the values checked below can
  // only have come from the buffer.
  GyroStabilizer back(-1, 2, 1);
  EXPECT_EQ(back.LoadSerializedBuffer(&b, size), size);
  EXPECT_EQ(back.GetGyroType(), COR_EGRET_GYRO);
  EXPECT_EQ(back.GetFilterKind(), COR_AKF_FILTER);
  std::vector<Quaterniond> q1, q2;
  std::vector<double> t1, t2;
  four.CopyStore(q1, t1);
  back.CopyStore(q2, t2);
  EXPECT_EQ(t1, t2);
  // Exact equality: loading takes the stored quaternions as they are and does not apply the A * R
  // * B of SetOrientationAt again.
  for (std::size_t i = 0; i < q1.size(); ++i) EXPECT_EQ(q1[i].coeffs(), q2[i].coeffs());
  GyroStabilizer::FreeSerializedBuffer(&b);

  GyroStabilizer none(-1, 6, 1);
  ASSERT_EQ(none.GetSerializedBuffer(&b), 44);
  // Loading replaces the store and does not add to it: a buffer without entries empties the four
  // held here.
  EXPECT_EQ(four.LoadSerializedBuffer(&b), 44);
  EXPECT_EQ(four.GetOrientationCount(), 0);
  GyroStabilizer::FreeSerializedBuffer(&b);
}

TEST(StabilizerBufferTest, CorruptBuffersChangeNothing) {
  GyroStabilizer source = StoreOfTurns(2);
  StabilizerBuffer* good = nullptr;
  const int size = source.GetSerializedBuffer(&good);
  // The sizes and lengths in the table below are built on this 124 = 44 + 2 * 40.
  ASSERT_EQ(size, 124);
  struct Case {
    const char* what;
    std::size_t offset;
    uint64_t value;
    std::size_t length;
    bool lengthOnly;  // only the length form can see it
  };
  const uint64_t huge = (uint64_t{1} << 62);
  // Offset 0 holds the magic, 8 the total size, 16 and 24 two counts that must agree. The last two
  // cases write the valid magic again, so the bytes stay intact and only the length passed in is
  // too short.
  const std::vector<Case> cases = {
      {"magic", 0, 20301, 124, false},
      {"size + 1", 8, 125, 125, false},
      {"size - 1", 8, 123, 124, false},
      {"A != B", 16, 3, 124, false},
      {"B != A", 24, 1, 124, false},
      {"counts that wrap the size", 16, huge, 124, false},
      {"short block", 0, 20300, 123, true},
      {"header only", 0, 20300, 20, true},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes(reinterpret_cast<unsigned char*>(good),
                                     reinterpret_cast<unsigned char*>(good) + size);
    std::memcpy(bytes.data() + c.offset, &c.value, 8);
    if (c.offset == 16 && c.value == huge) {
      // A = B = 2^62: 44 + 40 * 2^62 wraps to 44 in 64 bits.
      std::memcpy(bytes.data() + 24, &c.value, 8);
      // 40 * 2^62 is 10 * 2^64, which is 0 in 64 bits. With the size field set to 44 as well, the
      // wrapped sum matches it, so comparing the two cannot reveal the false counts.
      const uint64_t wrapped = 44;
      std::memcpy(bytes.data() + 8, &wrapped, 8);
    }
    // Points into the vector, which owns the memory, so this buffer must not go to
    // FreeSerializedBuffer.
    auto* b = reinterpret_cast<StabilizerBuffer*>(bytes.data());
    // Holds three entries where the buffer has two, so a load that got through would show in the
    // count.
    GyroStabilizer target = StoreOfTurns(3);
    EXPECT_FALSE(GyroStabilizer::CheckSerializedBuffer(&b, c.length)) << c.what;
    EXPECT_EQ(target.LoadSerializedBuffer(&b, c.length), 0) << c.what;
    if (!c.lengthOnly) {
      EXPECT_FALSE(GyroStabilizer::CheckSerializedBuffer(&b)) << c.what;
      EXPECT_EQ(target.LoadSerializedBuffer(&b), 0) << c.what;
    }
    EXPECT_EQ(target.GetOrientationCount(), 3) << c.what;
    EXPECT_EQ(target.GetGyroType(), -1) << c.what;
  }
  GyroStabilizer::FreeSerializedBuffer(&good);
}

TEST(OrientationStoreTest, StillnessFlagsFollowTheStore) {
  GyroStabilizer g(-1, COR_AKF_FILTER, 1);
  g.ConfigureStillDetector(10, true);
  g.SetStoreCapacity(100);
  for (int i = 0; i < 40; ++i) {
    OrientedGyroSample r;
    r.sample.timestamp = i;
    // Still for 20 entries, then turning 1 degree per entry.
    const double a = i < 20 ? 0.0 : (i - 19) * M_PI / 180;
    r.orientation = Quaterniond(Eigen::AngleAxisd(a, Vector3d::UnitY()));
    g.SetOrientationAt(r);
  }
  // Entry 15 comes five entries before the turn begins at 20. Entry 35 is 15 entries into it, more
  // than a whole window of 10.
  EXPECT_TRUE(g.IsStillAt(15));
  EXPECT_FALSE(g.IsStillAt(35));
  EXPECT_FALSE(g.IsStill());
  // Emptied stores leave no flags behind for the orientations that follow.
  StabilizerBuffer* b = nullptr;
  const int size = g.GetSerializedBuffer(&b);
  g.ClearStore();
  EXPECT_FALSE(g.IsStillAt(15));
  // Brings back the orientations but no flags, so entry 15 exists again and is not reported as
  // still.
  g.LoadSerializedBuffer(&b, size);
  EXPECT_FALSE(g.IsStillAt(15));
  GyroStabilizer::FreeSerializedBuffer(&b);
  g.Reset();
  EXPECT_FALSE(g.IsStillAt(0));
}

// One thread streams samples while others query the store.
TEST(OrientationStoreTest, StreamingFeedWithConcurrentQueries) {
  GyroStabilizer g(-1, COR_AKF_FILTER, 1);
  // More than the 4000 samples fed, so nothing is pushed out. The readers rely on this: with
  // eviction the first time would move.
  g.SetStoreCapacity(5000);
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    for (int i = 0; i < 4000; ++i) {
      GyroSample s;
      s.timestamp = i * 0.001;
      s.accel = Vector3d(0, 0, -1);
      s.gyro = Vector3d(0.2, 0, 0);
      g.FeedSample(s);
    }
    done = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      std::vector<Quaterniond> out;
      std::vector<double> times = {0.1, 0.5, 1.0, 2.0, 3.0};
      Quaterniond q;
      Eigen::Matrix3d m;
      while (!done) {
        // First, then last: the first time never changes once the store holds
        // an entry and the last only grows, so the pair is ordered whatever
        // the feeder does in between.
        const double first = g.GetFirstTimestamp();
        const double last = g.GetLastTimestamp();
        EXPECT_GE(last, first);
        g.GetQuaternion(q, last * 0.5);
        // A quaternion read while half written would most likely lose its unit length. Before the
        // first entry arrives the query gives the identity, which passes too.
        EXPECT_NEAR(q.norm(), 1.0, 1e-9);
        g.GetQuaternions(times, out);
        g.GetRotationMatrix(m, 0.3);
        g.GetFilterRotationMatrix(m, 0.01);
        g.GetOrientationCount();
      }
    });
  // The feeder sets `done` as it ends, and only that lets the readers leave their loops.
  feeder.join();
  for (auto& t : readers) t.join();
  // Two fewer than were fed, because the spike filter holds back the first and the last sample.
  EXPECT_EQ(g.GetOrientationCount(), 3998);
}

}  // namespace
}  // namespace cor::Stabilizer
