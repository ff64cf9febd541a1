// Velocity tracker strategies on samples along exact lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Input/InputEvent.h"
#include "Input/private/VelocityTracker.h"
#include "scene_log_capture.h"

using namespace Oryol;
using namespace Oryol::_priv;

namespace {

// Adds pointer 0 at (x, y) at time t (microseconds).
void add(VelocityTracker& tracker, int64 t, float x, float y) {
  pointerIdSet ids;
  ids.add(0);
  glm::vec2 pos[pointerIdSet::MaxIds];
  // Positions are matched to pointers by their index in the set, not by the id itself, so the slot
  // is looked up through indexOf.
  pos[ids.indexOf(0)] = glm::vec2(x, y);
  tracker.addMovement(t, ids, pos);
}

// The tolerance is absolute. Against the 500 px/s line, 0.05 allows an error of one part in ten
// thousand, and the 0.5 given to lsq3 one in a thousand.
struct LineCase {
  const char* strategy;
  float tolerance;  // pixels per second
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it, failures would print the parameter as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.strategy; }

class StrategyOnLine : public testing::TestWithParam<LineCase> {};

}  // namespace

TEST_P(StrategyOnLine, ConstantSpeedGivesThatSpeed) {
  // 500 px/s in x, -250 px/s in y, one sample every 16 ms.
  VelocityTracker tracker(GetParam().strategy);
  for (int i = 0; i < 8; i++) {
    const int64 t = 1000000 + i * 16000;
    // Each 16 ms step adds 8 px to x and takes 4 px from y, which is 500 and -250 px/s.
    add(tracker, t, 100.0f + 0.5f * i * 16.0f, 50.0f - 0.25f * i * 16.0f);
  }
  float vx = 0, vy = 0;
  ASSERT_TRUE(tracker.getVelocity(0, &vx, &vy));
  EXPECT_NEAR(vx, 500.0f, GetParam().tolerance);
  EXPECT_NEAR(vy, -250.0f, GetParam().tolerance);
  // Pointer 1 was never added. The call returns false and also overwrites vx, which still held
  // about 500, with 0.
  EXPECT_FALSE(tracker.getVelocity(1, &vx, &vy));
  EXPECT_EQ(vx, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(AllStrategies, StrategyOnLine,
                         testing::Values(LineCase{"lsq1", 0.05f}, LineCase{"lsq2", 0.05f},
                                         LineCase{"lsq3", 0.5f}, LineCase{"wlsq2-delta", 0.05f},
                                         LineCase{"wlsq2-central", 0.05f}, LineCase{"wlsq2-recent", 0.05f},
                                         LineCase{"int1", 0.05f}, LineCase{"int2", 0.05f},
                                         LineCase{"legacy", 0.05f}),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           // Test names may not contain a hyphen, so "wlsq2-delta" becomes
                           // "wlsq2_delta".
                           std::string n = info.param.strategy;
                           for (char& c : n) {
                             if (c == '-') c = '_';
                           }
                           return n;
                         });

TEST(VelocityTracker, Int2TwoMovementsAndMinimumGap) {
  VelocityTracker tracker("int2");
  add(tracker, 1000000, 0, 0);
  float vx = 0, vy = 0;
  EXPECT_FALSE(tracker.getVelocity(0, &vx, &vy));  // degree 0 after one movement
  add(tracker, 1001000, 50, 0);                    // 1 ms later: ignored
  EXPECT_FALSE(tracker.getVelocity(0, &vx, &vy));
  // The ignored sample must leave no trace: 16 px in 16 ms from the first sample is 1000 px/s,
  // while measuring from x = 50 would give about -2267.
  add(tracker, 1016000, 16, 0);
  ASSERT_TRUE(tracker.getVelocity(0, &vx, &vy));
  EXPECT_FLOAT_EQ(vx, 1000.0f);
  EXPECT_FLOAT_EQ(vy, 0.0f);
}

TEST(VelocityTracker, Int2SecondOrderFilter) {
  // Closed form of the filter for three movements 10 ms apart.
  VelocityTracker tracker("int2");
  add(tracker, 0 + 1000000, 0, 0);
  add(tracker, 10000 + 1000000, 10, 0);   // v = 1000
  add(tracker, 20000 + 1000000, 30, 0);   // raw v = 2000, a = 100000, alpha = 0.5
  VelocityEstimator e;
  ASSERT_TRUE(tracker.getEstimator(0, &e));
  EXPECT_EQ(e.degree, 2u);
  const float dt = 0.01f, alpha = dt / (0.010f + dt);
  const float a = (2000.0f - 1000.0f) / dt;
  // Velocity moves only part of the way to the raw value: 1000 + 100000 * 0.01 * 0.5 = 1500.
  // Coefficient 2 holds half the acceleration, 50000, and coefficient 0 the newest position.
  EXPECT_NEAR(e.xCoeff[1], 1000.0f + a * dt * alpha, 1e-2);
  EXPECT_NEAR(e.xCoeff[2], a / 2, 1.0);
  EXPECT_FLOAT_EQ(e.xCoeff[0], 30.0f);
}

// The limit is inclusive: a gap of exactly 40 ms discards the history and 39 ms does not. After
// the restart a single sample gives no velocity, and the next one, 16 px in 16 ms later, gives
// 1000 px/s with no influence from the stop.
TEST(VelocityTracker, PauseOf40msRestarts) {
  for (const char* name : {"int2", "lsq2", "legacy"}) {
    VelocityTracker tracker(name);
    add(tracker, 1000000, 0, 0);
    add(tracker, 1016000, 16, 0);
    add(tracker, 1032000, 32, 0);
    add(tracker, 1072000, 32, 0);  // 40 ms later: the estimate starts over
    float vx = 1, vy = 1;
    EXPECT_FALSE(tracker.getVelocity(0, &vx, &vy)) << name;
    add(tracker, 1088000, 48, 0);
    ASSERT_TRUE(tracker.getVelocity(0, &vx, &vy)) << name;
    EXPECT_NEAR(vx, 1000.0f, 0.1f) << name;
  }
  // 39 ms keeps the history: lsq2 then fits through the stop.
  VelocityTracker tracker("lsq2");
  add(tracker, 1000000, 0, 0);
  add(tracker, 1039000, 39, 0);
  float vx = 0, vy = 0;
  // Two samples suffice for 39 px in 39 ms. Had the second one restarted the tracker, this call
  // would return false.
  ASSERT_TRUE(tracker.getVelocity(0, &vx, &vy));
  EXPECT_NEAR(vx, 1000.0f, 0.1f);
}

TEST(VelocityTracker, Lsq2ThreeSamplesAndSingleSample) {
  VelocityTracker tracker("lsq2");
  add(tracker, 1000000, 10, 20);
  VelocityEstimator e;
  // The two queries differ on a single sample: getEstimator succeeds with degree 0 and the
  // position alone, while getVelocity returns false and zeroes its outputs.
  ASSERT_TRUE(tracker.getEstimator(0, &e));
  EXPECT_EQ(e.degree, 0u);
  EXPECT_EQ(e.xCoeff[0], 10.0f);
  EXPECT_EQ(e.confidence, 1.0f);
  float vx = 1, vy = 1;
  EXPECT_FALSE(tracker.getVelocity(0, &vx, &vy));
  EXPECT_EQ(vx, 0.0f);

  add(tracker, 1010000, 13, 20);
  add(tracker, 1020000, 16, 20);
  ASSERT_TRUE(tracker.getEstimator(0, &e));
  // Three samples are enough for the full degree 2, even though they lie on a line. Time is
  // measured from the newest sample, so coefficient 0 is its position, 16, and the slope is 3 px
  // per 10 ms.
  EXPECT_EQ(e.degree, 2u);
  EXPECT_NEAR(e.xCoeff[1], 300.0f, 0.05f);
  EXPECT_NEAR(e.xCoeff[0], 16.0f, 1e-3f);
  EXPECT_NEAR(e.confidence, 1.0f, 1e-4f);
  EXPECT_EQ(e.time, 1020000);
}

TEST(VelocityTracker, Lsq2ParabolaRecoversAcceleration) {
  // x(t) = 5 + 200 t + 0.5 * 4000 t^2 on t = 0..0.05 s: coefficient 2 is
  // half the acceleration at the newest sample.
  VelocityTracker tracker("lsq2");
  for (int i = 0; i <= 5; i++) {
    const float t = i * 0.01f;
    add(tracker, 2000000 + i * 10000, 5 + 200 * t + 2000 * t * t, 0);
  }
  VelocityEstimator e;
  ASSERT_TRUE(tracker.getEstimator(0, &e));
  // The slope is taken at the newest sample, t = 0.05 s, not at the start: 200 + 4000 * 0.05 =
  // 400.
  EXPECT_NEAR(e.xCoeff[1], 200.0f + 4000.0f * 0.05f, 0.5f);
  EXPECT_NEAR(e.xCoeff[2], 2000.0f, 5.0f);
}

TEST(VelocityTracker, LsqIgnoresSamplesOlderThan300ms) {
  VelocityTracker tracker("lsq1");
  // A slow part long ago, then a fast line; pauses stay under 40 ms.
  int64 t = 1000000;
  float x = 0;
  for (int i = 0; i < 10; i++, t += 30000, x += 3) add(tracker, t, x, 0);  // 100 px/s
  // The first loop leaves t and x one step ahead, so the fast line starts at x = 30 and its 11
  // samples span exactly 300 ms. The last slow sample is 330 ms old; including it would flatten
  // the fitted slope.
  for (int i = 0; i < 11; i++, t += 30000, x += 30) add(tracker, t, x, 0);  // 1000 px/s
  float vx = 0, vy = 0;
  ASSERT_TRUE(tracker.getVelocity(0, &vx, &vy));
  EXPECT_NEAR(vx, 1000.0f, 0.5f);
}

TEST(VelocityTracker, LegacySkipsCloseAndOldMovements) {
  VelocityTracker tracker("legacy");
  add(tracker, 1000000, 0, 0);
  // Used as a pair with the first sample, this would give 100 px in 5 ms, or 20000 px/s.
  add(tracker, 1005000, 100, 0);  // closer than 10 ms to the oldest: skipped
  VelocityEstimator e;
  ASSERT_TRUE(tracker.getEstimator(0, &e));
  EXPECT_EQ(e.degree, 0u);
  add(tracker, 1020000, 20, 0);  // 20 ms from the oldest: 1000 px/s
  ASSERT_TRUE(tracker.getEstimator(0, &e));
  EXPECT_EQ(e.degree, 1u);
  EXPECT_FLOAT_EQ(e.xCoeff[1], 1000.0f);
  EXPECT_FLOAT_EQ(e.xCoeff[0], 20.0f);

  // Movements more than 200 ms before the newest are not used.
  VelocityTracker t2("legacy");
  int64 t = 1000000;
  add(t2, t, 0, 0);
  for (int i = 1; i <= 8; i++) add(t2, t + i * 30000, i * 3.0f, 0);   // 100 px/s up to 240 ms
  // The slow part ends at 24 px, so the fast one continues from there. The sample at 270 ms is 210
  // ms old and drops out; from 300 ms onward the points lie on the fast line.
  for (int i = 1; i <= 8; i++) add(t2, t + 240000 + i * 30000, 24 + i * 30.0f, 0);  // then 1000 px/s
  ASSERT_TRUE(t2.getEstimator(0, &e));
  // The oldest movement used lies at 300 ms (200 ms before the newest at 480 ms).
  EXPECT_NEAR(e.xCoeff[1], 1000.0f, 0.5f);
}

TEST(VelocityTracker, InputEventsFeedPointerZero) {
  VelocityTracker tracker("int2");
  InputEvent e;
  e.Type = InputEvent::PanningStarted;
  e.TouchPosition[0] = glm::vec2(0, 0);
  e.Timestamp = 1000000;
  tracker.addMovement(e);
  e.Type = InputEvent::MouseMove;  // ignored
  // If this event were counted, the x velocity checked below would not be 0. The pan itself moves
  // 20 px in 10 ms, hence 2000 px/s in y.
  e.TouchPosition[0] = glm::vec2(500, 0);
  e.Timestamp = 1008000;
  tracker.addMovement(e);
  e.Type = InputEvent::Panning;
  e.TouchPosition[0] = glm::vec2(0, 20);
  e.Timestamp = 1010000;
  tracker.addMovement(e);
  float vx = 0, vy = 0;
  ASSERT_TRUE(tracker.getVelocity(0, &vx, &vy));
  EXPECT_FLOAT_EQ(vx, 0.0f);
  EXPECT_FLOAT_EQ(vy, 2000.0f);
  EXPECT_EQ(tracker.activePointerId(), 0);
  // A new pan restarts the tracker.
  e.Type = InputEvent::PanningStarted;
  e.Timestamp = 1012000;
  tracker.addMovement(e);
  // The new pan leaves one sample in the tracker, so there is no velocity although the previous
  // pan had one.
  EXPECT_FALSE(tracker.getVelocity(0, &vx, &vy));
}

TEST(VelocityTracker, ConfigureAndClearPointers) {
  VelocityTracker tracker("int2");
  EXPECT_FALSE(tracker.configureStrategy("lsq9"));
  EXPECT_TRUE(tracker.configureStrategy("legacy"));
  pointerIdSet ids;
  ids.add(7);
  ids.add(3);
  glm::vec2 pos[pointerIdSet::MaxIds];
  tracker.addMovement(1000000, ids, pos);
  // The active pointer is the first one added, not the lowest id. Clearing 7 hands the role to 3,
  // and clearing everything leaves -1.
  EXPECT_EQ(tracker.activePointerId(), 7);
  pointerIdSet gone;
  gone.add(7);
  tracker.clearPointers(gone);
  EXPECT_EQ(tracker.activePointerId(), 3);
  tracker.clear();
  EXPECT_EQ(tracker.activePointerId(), -1);
}

TEST(PointerIdSet, OrderAndLimits) {
  pointerIdSet s;
  s.add(5);
  s.add(2);
  s.add(9);
  EXPECT_EQ(s.first(), 5);
  EXPECT_EQ(s.last(), 9);
  s.remove(5);
  EXPECT_EQ(s.first(), 2);
  // The set keeps insertion order, and an id that is removed and added again goes to the end: 5,
  // 2, 9 becomes 2, 9 and then 2, 9, 5.
  s.add(5);
  EXPECT_EQ(s.last(), 5);
  EXPECT_EQ(s.count(), 3);
}

TEST(PointerIdSetDeathTest, Overflow) {
  // Ids 0 to 31 fill the set, so the 33rd add, with id 32, is the one that dies.
  EXPECT_ENGINE_DEATH(
      {
        pointerIdSet s;
        for (int i = 0; i < 33; i++) s.add(i);
      },
      "failed add id: 32, id set full");
  EXPECT_ENGINE_DEATH(
      {
        pointerIdSet s;
        s.first();
      },
      "no id in set");
  EXPECT_ENGINE_DEATH(
      {
        pointerIdSet s;
        s.indexOf(4);
      },
      "id: 4 not found in set");
  // The constructor dies on an unknown strategy name, whereas configureStrategy reports it by
  // returning false.
  EXPECT_ENGINE_DEATH(VelocityTracker("bogus"), "configure stragegy failed: bogus");
}
