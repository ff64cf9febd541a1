// Transitions: the easing curves against their closed cubic forms, the held
// view, interpolation in radians, the chain walk, copies and the file form.
#include <QDomDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "atelier_testing/test_support.h"
#include "models/timeline/transition.h"

namespace atelier {
namespace {

// The expected angles below are worked out in radians with this, because interpolated channels
// come back in radians even when both ends were set in degrees.
constexpr double kPi = 3.141592653589793;

struct Pair {
  // Both key frames are held here, so the ends of the link stay alive as long as the test uses the
  // pair.
  std::shared_ptr<KeyFrame> from, to;
  std::shared_ptr<Transition> link;
};

// The first frame sits at time 0, so a query time equals the elapsed time and `t1` is the
// duration. The frame ids give the link the id "k0-k1", which the copy test relies on.
Pair linked(double d0, double d1, int64_t t1 = 1000) {
  CameraTransform a, b;
  a.distance = d0;
  b.distance = d1;
  Pair p{std::make_shared<KeyFrame>("k0", 0, a), std::make_shared<KeyFrame>("k1", t1, b), nullptr};
  p.link = p.from->connect(p.to);
  return p;
}

TEST(TransitionTest, DistanceHalfwayForEveryType) {
  // Indexed by type, at half the duration with start 0.6 and change 1.0. Type 1 gives 0.6 + (1 -
  // 0.125) = 1.475, type 2 gives 0.6 + 0.125 = 0.725, and type 5 stays at 0.6.
  const double expected[] = {1.1, 1.475, 0.725, 1.1, 1.1, 0.6};
  for (int type = 0; type <= 5; ++type) {
    Pair p = linked(0.6, 1.6);
    p.link->setFunc(type);
    EXPECT_EQ(p.link->func->type(), type);
    EXPECT_NEAR(p.from->transformAt(500).distance, expected[type], 1e-12) << "type " << type;
  }
}

// The closed cubic forms, written from the curves' definitions.
double closedForm(int type, double t, double b, double c, double d) {
  const double x = t / d;
  switch (type) {
    case 1: return b + c * (1.0 - std::pow(1.0 - x, 3));
    case 2: return b + c * std::pow(x, 3);
    // Steep at the ends and flat in the middle: the cube runs from -1 to 1, so the factor on `c`
    // runs from 0 through 0.5 to 1.
    case 3: return b + c * 0.5 * (std::pow(2.0 * x - 1.0, 3) + 1.0);
    // The halves meet at x = 0.5, where both give half the change: 4 * 0.125 and 1 - 4 * 0.125.
    case 4: return x < 0.5 ? b + c * 4.0 * std::pow(x, 3) : b + c * (1.0 - 4.0 * std::pow(1.0 - x, 3));
    default: return b;
  }
}

TEST(TransitionTest, EasingCurvesMatchTheirClosedFormsAndEnds) {
  // The fixed seed repeats the same draws on every run, so a failure can be reproduced.
  std::mt19937_64 random(7);
  // Changes may be negative, which exercises falling curves; durations start at 1, which keeps the
  // division by `d` valid.
  std::uniform_real_distribution<double> value(-5.0, 5.0), duration(1.0, 10000.0);
  for (int type = 1; type <= 4; ++type) {
    auto f = std::dynamic_pointer_cast<SingleTransitionFunc>(makeTransitionFunc(type, nullptr));
    ASSERT_TRUE(f);
    for (int round = 0; round < 50; ++round) {
      const double b = value(random), c = value(random), d = duration(random);
      EXPECT_NEAR(f->ease(0, b, c, d), b, 1e-12);
      EXPECT_NEAR(f->ease(d, b, c, d), b + c, 1e-12);
      double last = f->ease(0, b, c, d);
      for (int i = 1; i <= 100; ++i) {
        const double t = d * i / 100.0;
        const double e = f->ease(t, b, c, d);
        EXPECT_NEAR(e, closedForm(type, t, b, c, d), 1e-9 * (1 + std::fabs(c)));
        // Monotonic in t, in the direction of c.
        EXPECT_GE((e - last) * (c >= 0 ? 1 : -1), -1e-12);
        last = e;
        if (type == 4) {
          // The curve is point-symmetric about its midpoint. With b = 1, c = 2, d = 1000, the
          // values at 250 and 750 are 1.125 and 2.875, which add up to 2b + c = 4.
          EXPECT_NEAR(f->ease(d - t, b, c, d), 2 * b + c - e, 1e-9 * (1 + std::fabs(c)));
        }
      }
    }
    // Type 4 at half the duration takes the second branch: b + c/2.
    if (type == 4) {
      EXPECT_DOUBLE_EQ(f->ease(500, 1.0, 2.0, 1000), 2.0);
    }
  }
  auto none = std::dynamic_pointer_cast<SingleTransitionFunc>(makeTransitionFunc(5, nullptr));
  // Compared exactly, since the held view returns the start value and ignores the change of 2.0.
  for (double t : {0.0, 10.0, 999.0}) EXPECT_EQ(none->ease(t, 3.5, 2.0, 1000), 3.5);
}

TEST(TransitionTest, InterpolationIsInRadiansWithFlagsCleared) {
  CameraTransform a, b;
  a.fov = Angle::degrees(60);
  a.pan = Angle::degrees(170);
  a.tilt = Angle::degrees(-10);
  a.roll = Angle::degrees(0);
  b.fov = Angle::degrees(120);
  b.pan = Angle::degrees(-170);
  // One end in radians and the other in degrees: each end has to be converted by its own unit
  // before mixing.
  b.tilt = Angle::radians(0.5);
  b.roll = Angle::degrees(90);
  auto k0 = std::make_shared<KeyFrame>("a", 1000, a);
  auto k1 = std::make_shared<KeyFrame>("b", 3000, b);
  auto link = k0->connect(k1);
  // Times are absolute: 2000 lies 1000 ms into a 2000 ms link that starts at 1000, hence the
  // midpoint.
  const CameraTransform mid = k0->transformAt(2000);
  for (const Angle* angle : {&mid.fov, &mid.pan, &mid.tilt, &mid.roll}) EXPECT_EQ(angle->inDegrees, 0);
  EXPECT_NEAR(mid.fov.value, 90 * kPi / 180, 1e-12);
  // Channels move numerically: 170 to -170 degrees passes through 0.
  EXPECT_NEAR(mid.pan.value, 0.0, 1e-12);
  EXPECT_NEAR(mid.tilt.value, (-10 * kPi / 180 + 0.5) / 2, 1e-12);
  EXPECT_NEAR(mid.roll.value, kPi / 4, 1e-12);
}

TEST(TransitionTest, ChainWalkCoversEarlierEndButNotLaterEnd) {
  Pair p = linked(0.6, 1.6);
  auto k2 = std::make_shared<KeyFrame>("k2", 2000, CameraTransform{2.6});
  p.to->connect(k2);
  // Holding the first link makes the boundary visible: 999 still gives 0.6, while 1000 jumps to
  // 1.6. From there the second link moves on, reaching 2.1 at 1500.
  p.link->setFunc(5);
  struct Case {
    int64_t t;
    double distance;
  } cases[] = {{-100, 0.6}, {0, 0.6}, {999, 0.6}, {1000, 1.6}, {1500, 2.1}, {2000, 2.6}, {9000, 2.6}};
  for (const Case& c : cases) EXPECT_NEAR(p.from->transformAt(c.t).distance, c.distance, 1e-12) << c.t;
  // Asked directly at its end time, the link gives the later frame's distance, although its type
  // holds the start value until then.
  EXPECT_NEAR(p.link->transformAt(1000).distance, 1.6, 1e-12);
}

TEST(TransitionTest, ConstructionAndCopies) {
  Transition blank;
  EXPECT_TRUE(blank.id.empty());
  ASSERT_TRUE(blank.fromKeyFrame());
  ASSERT_TRUE(blank.toKeyFrame());
  EXPECT_EQ(blank.func->type(), 0);

  Transition typed("a-b", 3);
  EXPECT_EQ(typed.id, "a-b");
  EXPECT_EQ(typed.func->type(), 3);
  // A code outside the known types falls back to 5, the held view.
  EXPECT_EQ(Transition("a-b", 7).func->type(), 5);

  Pair p = linked(0.6, 1.6);
  // An easing other than the default, so that 0.725 at the midpoint proves the type was copied;
  // type 0 would give 1.1.
  p.link->setFunc(2);
  Transition copy(*p.link);
  EXPECT_EQ(copy.id, "k0-k1");
  EXPECT_EQ(copy.func->type(), 2);
  // The copy has its own easing object and key frames, equal in content but not shared with the
  // source.
  EXPECT_NE(copy.func, p.link->func);
  EXPECT_NE(copy.fromKeyFrame(), p.from);
  EXPECT_EQ(copy.fromKeyFrame()->time, 0);
  EXPECT_EQ(copy.toKeyFrame()->time, 1000);
  // The copy describes the transition without touching the chain.
  EXPECT_EQ(p.from->nextTransition(), p.link);
  EXPECT_NEAR(copy.transformAt(500).distance, 0.725, 1e-12);
  Transition assigned;
  assigned = copy;
  EXPECT_EQ(assigned.func->type(), 2);
  EXPECT_NEAR(assigned.transformAt(500).distance, 0.725, 1e-12);
}

TEST(TransitionTest, FileFormAndMalformedEasingCodes) {
  struct Case {
    const char* xml;
    // The type before reading, which must survive when the code is missing or is not a number.
    // Only the latter logs a warning; out-of-range numbers become 5 silently.
    int start;
    int type;
    const char* id;
    int warnings;
  } cases[] = {
      {"<transition easing_func='4' connection='a-b'/>", 0, 4, "a-b", 0},
      {"<transition easing_func='7' connection='a-b'/>", 0, 5, "a-b", 0},
      {"<transition easing_func='-1'/>", 0, 5, "old", 0},
      {"<transition easing_func='x' connection='c-d'/>", 4, 4, "c-d", 1},
      {"<transition connection='c-d'/>", 3, 3, "c-d", 0},
  };
  for (const Case& c : cases) {
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QString::fromUtf8(c.xml)));
    Transition t("old", c.start);
    // Created afresh for each case, so that the count covers this read alone.
    testing::LogCapture log;
    ASSERT_TRUE(t.deserialize(doc.documentElement()));
    EXPECT_EQ(t.func->type(), c.type) << c.xml;
    EXPECT_EQ(t.id, c.id) << c.xml;
    EXPECT_EQ(testing::occurrences(log.text(), "malformed number"), static_cast<size_t>(c.warnings)) << c.xml;
  }
  Transition t("p0-p1", 4);
  QDomDocument doc;
  QDomNode root = doc.appendChild(doc.createElement("transitions"));
  t.serialize(doc, root);
  const QDomElement written = root.firstChildElement("transition");
  EXPECT_EQ(written.attributes().count(), 2);
  EXPECT_EQ(written.attribute("easing_func"), "4");
  EXPECT_EQ(written.attribute("connection"), "p0-p1");
  // A null node is refused, unlike an element with a malformed code, which still reads
  // successfully.
  EXPECT_FALSE(t.deserialize(QDomNode()));
}

}  // namespace
}  // namespace atelier
