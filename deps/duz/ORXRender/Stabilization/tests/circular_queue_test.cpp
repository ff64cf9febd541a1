// The gyro queue: ring behaviour, lookups by time with spherical
// interpolation, resizing, and one writer with one reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "Source/tests/log_lines.h"
#include "Stabilization/CircularQueue.h"

namespace {

using namespace orxrender;
using orxrender_test::LogLines;
using orxrender_test::Only;

glm::quat AboutZ(float angle) { return glm::angleAxis(angle, glm::vec3(0, 0, 1)); }
glm::quat AboutX(float angle) { return glm::angleAxis(angle, glm::vec3(1, 0, 0)); }

// The two orientations turn about different axes at different rates, so a lookup that mixed them
// up would show. Entry(10) holds 0.1 rad about z and 0.2 rad about x.
GyroDataEntry Entry(int64_t t) { return {t, AboutZ(0.01f * t), AboutX(0.02f * t)}; }

// The comparison is by component, so a quaternion and its negative count as different although
// they are the same rotation.
void ExpectQuat(const glm::quat& a, const glm::quat& b) {
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(a[k], b[k]) << k;
}

TEST(CircularQueue, HoldsOneEntryLessThanItsSlots) {
  // One slot stays free, so four slots hold three entries: pushing 40 drops 10 and leaves 20, 30
  // and 40.
  CircularQueue queue("Q", 4);
  for (int64_t t : {10, 20, 30, 40}) queue.Push(Entry(t));
  EXPECT_EQ(queue.GetCapacity(), 4);
  // Capturing starts after the pushes, so the lines counted below come from the three lookups
  // alone.
  LogLines log;
  EXPECT_EQ(queue.GetGyroData(20).timestamp, 20);  // the oldest now
  EXPECT_EQ(queue.GetGyroData(40).timestamp, 40);
  const GyroDataEntry gone = queue.GetGyroData(15);  // 10 was dropped: previous answer
  EXPECT_EQ(gone.timestamp, 40);
  const auto lines = log.Take();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "I Q hit earliest timestamp/ms:20");
  EXPECT_EQ(lines[1], "I Q hit latest timestamp/ms:40");
  EXPECT_EQ(lines[2],
            "E Q Gyro timestamp ahead Frame timestamp! Frame timestamp is too late. frame timestamp:15 "
            "earliest gyro timestamp:20");
}

// The slots come with the first push; a resize before it gives the ring
// its new size all the same.
TEST(CircularQueue, AResizeBeforeTheFirstPushSizesTheRing) {
  CircularQueue queue("Q", 1000);
  // Three slots hold two entries. If the ring kept its first size of 1000, the entry at 10 would
  // still be found below.
  queue.Resize(3);
  EXPECT_EQ(queue.GetCapacity(), 3);
  for (int64_t t : {10, 20, 30}) queue.Push(Entry(t));
  EXPECT_EQ(queue.GetCapacity(), 3);
  LogLines log;
  EXPECT_EQ(queue.GetGyroData(20).timestamp, 20);  // two held: 10 was dropped
  EXPECT_EQ(queue.GetGyroData(30).timestamp, 30);
  // 10 lies before the oldest entry, so the previous lookup's answer, 30, comes back.
  EXPECT_EQ(queue.GetGyroData(10).timestamp, 30);
  EXPECT_EQ(log.Take().size(), 3u);
}

TEST(CircularQueue, LookupsInterpolateBetweenNeighbours) {
  CircularQueue queue("Q", 4);
  queue.PushAll({Entry(0), Entry(10), Entry(20)});
  struct Case {
    double t;
    int64_t stamp;
    float w;
    int64_t from;
  } cases[] = {{2.5, 2, 0.25f, 0}, {19.9, 19, 0.99f, 10}, {10.0, 10, 0.0f, 10}, {15.0, 15, 0.5f, 10}};
  // The returned stamp is the asked time cut to a whole number, while the weight keeps the
  // fraction: 19.9 gives stamp 19 and weight (19.9 - 10) / 10 = 0.99. An exact hit at 10 has
  // weight 0.
  for (const Case& c : cases) {
    const GyroDataEntry e = queue.GetGyroData(c.t);
    EXPECT_EQ(e.timestamp, c.stamp) << c.t;
    const GyroDataEntry a = Entry(c.from), b = Entry(c.from + 10);
    const float w = static_cast<float>((c.t - c.from) / 10.0);
    EXPECT_FLOAT_EQ(w, c.w);
    ExpectQuat(e.orientationA, glm::slerp(a.orientationA, b.orientationA, w));
    ExpectQuat(e.orientationB, glm::slerp(a.orientationB, b.orientationB, w));
  }
  // The ends come back unchanged.
  ExpectQuat(queue.GetGyroData(0).orientationA, Entry(0).orientationA);
  ExpectQuat(queue.GetGyroData(20).orientationB, Entry(20).orientationB);
}

TEST(CircularQueue, OutsideTheRangeTheLastAnswerComesBack) {
  CircularQueue queue("Q", 8);
  LogLines log;
  // With nothing stored and no earlier answer, the lookup gives time 0 and two identity rotations;
  // glm's constructor takes w first.
  const GyroDataEntry first = queue.GetGyroData(5);
  EXPECT_EQ(first.timestamp, 0);
  ExpectQuat(first.orientationA, glm::quat(1, 0, 0, 0));
  ExpectQuat(first.orientationB, glm::quat(1, 0, 0, 0));
  queue.PushAll({Entry(100), Entry(200)});
  const GyroDataEntry mid = queue.GetGyroData(150.0);
  // 50 lies before the first entry and 250 after the last. Both return the interpolated answer for
  // 150, not the nearest end.
  EXPECT_EQ(queue.GetGyroData(50).timestamp, 150);
  ExpectQuat(queue.GetGyroData(250).orientationA, mid.orientationA);
  const auto errors = Only(log.Take(), 'E');
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "E Q dequeue is empty!!!");
  EXPECT_EQ(errors[2],
            "E Q frame ahead gyro! Gyro Timestamp is too late. frame timestamp:250 latest gyro timestamp:200");
}

TEST(CircularQueue, ResizeKeepsTheNewestEntriesAndValidIndices) {
  {
    // 9 entries pushed into 6 slots: the ring wraps, head and tail lie past 2.
    CircularQueue queue("Q", 6);
    // Six slots hold five entries, 50 to 90. The resize to three slots leaves room for two, so 80
    // and 90 remain.
    for (int64_t t = 10; t <= 90; t += 10) queue.Push(Entry(t));
    queue.Resize(3);
    EXPECT_EQ(queue.GetCapacity(), 3);
    EXPECT_EQ(queue.GetGyroData(80).timestamp, 80);
    EXPECT_EQ(queue.GetGyroData(90).timestamp, 90);
    EXPECT_EQ(queue.GetGyroData(85).timestamp, 85);
    EXPECT_EQ(queue.GetGyroData(70).timestamp, 85);  // dropped
    // The push drops 80 and leaves 90 and 100: 95 is interpolated between them, and asking for 80
    // repeats that answer.
    queue.Push(Entry(100));
    EXPECT_EQ(queue.GetGyroData(95).timestamp, 95);
    EXPECT_EQ(queue.GetGyroData(80).timestamp, 95);
  }
  {
    // A wrapped ring that grows keeps its entries in order and adds no empty ones.
    CircularQueue queue("Q", 4);
    for (int64_t t = 10; t <= 50; t += 10) queue.Push(Entry(t));  // holds 30, 40, 50
    queue.Resize(8);
    EXPECT_EQ(queue.GetGyroData(35).timestamp, 35);
    EXPECT_EQ(queue.GetGyroData(45).timestamp, 45);
    EXPECT_EQ(queue.GetGyroData(30).timestamp, 30);
    // Eight slots hold seven entries. These five pushes make eight with the three kept ones, so 30
    // goes and 40 becomes the oldest.
    for (int64_t t = 60; t <= 100; t += 10) queue.Push(Entry(t));
    EXPECT_EQ(queue.GetGyroData(40).timestamp, 40);
    EXPECT_EQ(queue.GetGyroData(95).timestamp, 95);
  }
  {
    // An unwrapped ring that fits stays as it is.
    CircularQueue queue("Q", 10);
    queue.PushAll({Entry(1), Entry(2), Entry(3)});
    // Five slots have room for four entries, so none of the three is lost.
    queue.Resize(5);
    EXPECT_EQ(queue.GetGyroData(1).timestamp, 1);
    EXPECT_EQ(queue.GetGyroData(3).timestamp, 3);
  }
}

TEST(CircularQueue, OneWriterAndOneReader) {
  CircularQueue queue("Q", 64);
  // This entry goes in before the writer starts, so the reader never meets an empty queue.
  queue.Push(Entry(0));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int64_t t = 1; t <= 2000; ++t) queue.Push(Entry(t));
    done = true;
  });
  int64_t previous = 0;
  int reads = 0;
  // At least 100 reads are made even if the writer finishes first.
  while (!done || reads < 100) {
    // The time asked may be held, already dropped or not yet pushed, depending on how the threads
    // run. The checks therefore ask only for what holds in each case: a stamp that is not negative
    // and a rotation of unit length.
    const GyroDataEntry e = queue.GetGyroData(static_cast<double>(previous) + 0.5);
    EXPECT_GE(e.timestamp, 0);
    EXPECT_NEAR(glm::length(e.orientationA), 1.0f, 1e-4f);
    previous = std::max<int64_t>(previous, e.timestamp);
    ++reads;
    if (done && reads >= 100) break;
  }
  // After the join all pushes are done, so the newest entry must be found exactly.
  writer.join();
  EXPECT_EQ(queue.GetGyroData(2000).timestamp, 2000);
}

}  // namespace
