// Keyframe animators over float tuples with a test clock, and the
// interpolators against their closed forms.
#include "Engine/Animation/Animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include <unistd.h>

using namespace Oryol;

namespace {

using Pair = std::tuple<float, float>;

TEST(Interpolators, ClosedForms) {
  AccelerateDecelerateInterpolator ad;
  DecelerateInterpolator d1(1.0f), d2(1.5f);
  for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f}) {
    EXPECT_NEAR(ad.GetInterpolation(t), std::cos((t + 1) * M_PI) * 0.5 + 0.5, 1e-6) << t;
    EXPECT_NEAR(d1.GetInterpolation(t), 1 - (1 - t) * (1 - t), 1e-6) << t;
    EXPECT_NEAR(d2.GetInterpolation(t), 1 - std::pow(1 - t, 3.0), 1e-6) << t;
  }
}

TEST(Animator, SegmentsInterpolatorsAndTheClock) {
  int64 now = 1000;
  Animator<Pair> a;
  a.SetTimeSource([&now] { return now; });
  a.BeginWith(Pair(0.0f, 10.0f))
      .Keyframe(0.5f, Pair(1.0f, 20.0f), nullptr)
      .Keyframe(1.0f, Pair(3.0f, 0.0f), std::make_shared<DecelerateInterpolator>(1.0f));
  a.SetDuration(2000);
  EXPECT_FALSE(a.IsStarted());
  a.Start();
  EXPECT_TRUE(a.IsRunning());
  EXPECT_EQ(a.GetStartTime(), 1000);
  // Linear in the first half.
  now = 1500;
  Pair v = a.Advance();
  EXPECT_FLOAT_EQ(std::get<0>(v), 0.5f);
  EXPECT_FLOAT_EQ(std::get<1>(v), 15.0f);
  // The second segment eases: f = 1 - (1 - 0.5)^2 at its middle.
  now = 2500;
  v = a.Advance();
  EXPECT_FLOAT_EQ(std::get<0>(v), 1.0f + 2.0f * 0.75f);
  EXPECT_FALSE(a.IsFinished());
  now = 4000;
  v = a.Advance();
  EXPECT_TRUE(a.IsFinished());
  EXPECT_FLOAT_EQ(std::get<0>(v), 3.0f);
  EXPECT_FLOAT_EQ(std::get<1>(v), 0.0f);
  // A new beginning clears the state.
  a.BeginWith(Pair(1.0f, 1.0f));
  EXPECT_FALSE(a.IsStarted());
  EXPECT_FALSE(a.IsFinished());
  EXPECT_EQ(a.GetKeyframes().size(), 1u);
}

TEST(AnimatorDeathTest, KeyframeWithoutBeginningAndEvaluationWithoutKeyframe) {
  EXPECT_DEATH(
      {
        dup2(2, 1);  // the engine log writes to standard output
        Animator<Pair> a;
        a.Keyframe(1.0f, Pair(0, 0), nullptr);
      },
      "must call BeginWith before @method Keyframe");
  EXPECT_DEATH(
      {
        dup2(2, 1);
        Animator<Pair> a;
        a.BeginWith(Pair(0, 0));
        a.Evaluate(0.5f);
      },
      "must set at least one keyframe with @method Keyframe");
}

}  // namespace
